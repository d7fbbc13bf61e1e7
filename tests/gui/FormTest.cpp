// Forms on the screen: geometry as the outer frame, showing again where they were, closing.
#include "GuiTest.h"

#include "Button.h"
#include "ToolBar.h"

namespace guitest {
namespace {

class FormTest : public GuiTest {};

TEST_F(FormTest, OuterFrameIsTheFormsGeometry) {
    TForm* form = NewForm("Geometry", 236, 156, 696, 480);
    WindowId window = ShowAndWait(*form);
    EXPECT_EQ(X().OuterFrame(window), (Rect{236, 156, 696, 480}));
    xharness::Extents e = X().FrameExtents(window);
    EXPECT_GT(e.top, 0) << "openbox draws a title bar";
    EXPECT_EQ(form->ClientWidth(), 696 - e.left - e.right);
    EXPECT_EQ(form->ClientHeight(), 480 - e.top - e.bottom);
}

} // namespace
} // namespace guitest
