.text
main: j main
