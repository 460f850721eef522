#pragma once

// The version lives in core, so that the job can name it in a history's
// generations; the front end's users keep including it from here.
#include "core/version.hpp"
