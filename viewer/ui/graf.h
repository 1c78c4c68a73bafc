// Graph editor: the curve widget comes later. The natural cubic spline its
// curves are made of (InitSpline, EvalSpline) is the ground floor's
// (misc.h, spline.cpp), since the colour curves below the windows use it too.
#pragma once

#include "misc.h"
