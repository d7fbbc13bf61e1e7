/*
 * Gives a label a fixed starting size, which AdjustSize replaces with the measured size of its
 * caption, keeping the top-left corner.
 */
#include "toolkit/Label.h"

constinit const TClassInfo TLabel::classInfo{"TLabel", &TControl::classInfo,
                                             &CreateComponent<TLabel>};

TLabel::TLabel(TComponent* owner) : TControl(owner) {
    width_ = 65;
    height_ = 13;
}

void TLabel::AdjustSize() {
    if (IDesktop* desktop = CurrentDesktop()) {
        TExtent size = desktop->TextExtent(Font(), Caption());
        SetBounds(left_, top_, size.width, size.height);
    }
}
