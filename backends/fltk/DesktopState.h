// What the desktop learns and caches while it runs, shared by the files of its concerns. The
// desktop object owns it (a member), so it goes with the desktop. Plain X values: this header
// comes before the X headers, whose macros clash with the toolkit's names.
#pragma once

#include "fltk/AccessibilityLoader.h"

#include "image/IconFile.h"
#include "toolkit/Desktop.h"
#include "x11/DesktopDpi.h"

#include <FL/Fl_RGB_Image.H>

#include <memory>
#include <optional>
#include <string>

union _XEvent;

namespace fltk {

// What the desktop's resolution is worked out from: what the settings manager (if one runs) and
// the X resources say, and the result.
struct ScaleSources {
    unsigned long manager = 0; // the settings manager's window, watched
    x11::DpiSetting settings, resources;
    int pixelsPerInch = 96;
};

// The window manager's frames, by kind (0 fixed border, 1 sizeable), once it has said. It is
// asked through unmapped probe windows, and never waited for: some window managers answer at
// once, some never (they set _NET_FRAME_EXTENTS only on the windows they manage, which then
// teach us).
struct FrameKnowledge {
    std::optional<TFrameExtents> extents[2];
    // Seen on a managed window: no longer only an answer to a probe.
    bool seen[2] = {false, false};
    // A frame seen on a window was not the one the window manager answered for its kind: its
    // answers say nothing of where it puts a frame either (Enlightenment answers with no frame,
    // and puts the frame where the window asked to be, whatever its gravity).
    bool answersWrong = false;
    unsigned long probe[2] = {0, 0};
};

struct DesktopState {
    // WindowManager.cpp: whether a window manager runs, once asked; forgotten when the root
    // window says it changed. And the frames it gives.
    std::optional<bool> windowManagerKnown;
    FrameKnowledge frames;

    // Identity.cpp: the launcher's startup-notification token until the main form is up (empty
    // without one), and one unmapped window that leads the group of all the program's windows.
    std::string startupId;
    unsigned long groupLeader = 0;
    // The application icon; Fl_RGB_Image does not copy its pixels.
    std::unique_ptr<Fl_RGB_Image> icon;
    image::IconImage iconPixels;
    bool iconTried = false;

    AccessibilityLoader accessibility;

    // DesktopScale.cpp
    ScaleSources scale;
};

// The state of the desktop that is up; a fatal error before it is made or after it is gone.
DesktopState& State();

// The concerns' part in the desktop's life. As it starts: the window manager is asked for its
// frames at once, so that the answer can be in before the first form is placed; the launcher's
// startup-notification token is taken out of the environment, ours alone.
void StartAskingWindowManager();
void TakeStartupId();
// On every property change: the root window's window manager check, or a window's frame extents.
void WindowManagerPropertyChanged(unsigned long window, unsigned long atom);
// The desktop's resolution as it starts, and from then on followed: true when an event changed it.
int StartFollowingScale();
bool ScaleSourceChanged(const union _XEvent& event);
// As it ends: the probe windows and the group leader go, and what they taught is forgotten.
void ForgetFrames();
void ReleaseGroupLeader();

} // namespace fltk
