// The X test harness: a private X server for tests (XServer.h, WestonServer.h), and a user's view
// of it (XClient.h), with the waits (Wait.h) and the error handling (ExpectedErrors.h) both share.
#pragma once

#include "ExpectedErrors.h"
#include "Geometry.h"
#include "Wait.h"
#include "WestonServer.h"
#include "XClient.h"
#include "XServer.h"
