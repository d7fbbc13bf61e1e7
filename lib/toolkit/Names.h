// The rules for names are the definition format's; the toolkit uses them as they are.
#pragma once

#include "format/Names.h"
