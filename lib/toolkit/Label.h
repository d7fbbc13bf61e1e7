// TLabel: a line or block of text on a form. It takes no focus and is never clicked through.
#pragma once

#include "toolkit/Control.h"

class TLabel : public TControl {
    PUBLISHED_CLASS()

public:
    explicit TLabel(TComponent* owner);

    // Sizes the label to its caption in its font, as the desktop measures it; without a desktop
    // the size stays as it is.
    void AdjustSize();
    TPeerKind PeerKind() const override { return TPeerKind::Label; }
};
