// System calls of the simulated program (syscall, trap 223), performed by
// the commit stage once everything behind the call has been cancelled.
#pragma once

// Runs the call selected by integer register 2; 1 when the program has
// ended (exit, unknown call, unusable string address), else 0.
int process_syscall();
