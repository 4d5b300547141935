#include "App/Quorvex.h"

wxIMPLEMENT_APP(Quorvex);
