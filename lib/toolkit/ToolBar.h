// TToolBar and TToolButton: a bar along the top of a form holding flat buttons of one size, side
// by side, wrapping to a new row when the bar is too narrow.
#pragma once

#include "toolkit/Control.h"

class TToolButton;

class TToolBar : public TWinControl {
    PUBLISHED_CLASS()

public:
    explicit TToolBar(TComponent* owner);

    int ButtonWidth() const { return buttonWidth_; }
    void SetButtonWidth(int width);
    int ButtonHeight() const { return buttonHeight_; }
    void SetButtonHeight(int height);
    bool ShowCaptions() const { return showCaptions_; }
    void SetShowCaptions(bool show) { showCaptions_ = show; }
    bool Wrapable() const { return wrapable_; }
    void SetWrapable(bool wrapable);

    // The bar's buttons, left to right and row by row.
    std::vector<TToolButton*> Buttons() const;
    // Height of the edge drawn along the bar's top; the buttons sit below it.
    static constexpr int EdgeHeight = 2;

    void Realign() override;
    void ChangeScale(int m, int d) override;
    TPeerKind PeerKind() const override { return TPeerKind::ToolBar; }

private:
    int buttonWidth_ = 23;
    int buttonHeight_ = 22;
    TScaleOrigin<TExtent> buttonOrigin_;
    bool showCaptions_ = false;
    bool wrapable_ = true;
};

class TToolButton : public TControl {
    PUBLISHED_CLASS()

public:
    explicit TToolButton(TComponent* owner);

    // Images come from the bar's image list; with none, the index shows nothing.
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int index) { imageIndex_ = index; }

    // Tool buttons keep the control's click: handler or action, nothing drawn.
    void SetParent(TWinControl* parent) override;
    void SetBounds(int left, int top, int width, int height) override;
    TPeerKind PeerKind() const override { return TPeerKind::ToolButton; }

private:
    int imageIndex_ = -1;
};
