/*
 * Provides a small control for tests, with its members, its property page, its stored state and
 * its drawing. The class description serves late-bound callers, and the control description adds
 * what a container needs, including the page whose fields name properties from the first table.
 * State is held in public fields, so a test can set or check it without going through dispatch.
 */
#pragma once

#include "com/control.h"
#include "com/dispatch_table.h"
#include "com/stock_members.h"
#include "platform/gdi.h"
#include "resource.h"

namespace halvane::test {

/// A control that shows its background with a red square in the bottom right corner.
class Swatch final : public Control {
public:
    static constexpr COLORREF Red = RGB(255, 0, 0);
    static constexpr int SideField = 1;
    static constexpr int BorderField = 2;
    static constexpr int LitField = 3;
    // Serves both as the current version of the stored state and as the first one that holds
    // Ratio. A later change of format needs a constant of its own, or older state would be
    // misread.
    static constexpr std::uint32_t VersionWithRatio = 2;

    explicit Swatch(const ControlDescription& kind = ControlClass()) : Control(Class(), kind) {}
    // The window must go while this object is still a Swatch. In the base destructor
    // OnWindowDestroyed would no longer reach this class, and the function it calls would already
    // be gone.
    ~Swatch() override { DestroyControlWindow(); }

    static const ClassDescription& Class() {
        static const ClassDescription description{
            "Swatch",
            ClassNumber{200},
            "",
            {Property<&Swatch::Side, &Swatch::SetSide>(1, "Side", ""), Field<&Swatch::lit>(2, "Lit", ""),
             BackColorProperty(), BorderStyleProperty(), CaptionProperty(), WindowProperty(), RefreshMethod()},
            StockEvents()};
        return description;
    }

    static const ControlDescription& ControlClass() {
        static const ControlDescription description{
            .coclassName = "Swatch",
            .userTypeName = IDS_UNITS_PIXELS,
            .toolboxBitmap = 3,
            .insertable = true,
            .version = VersionWithRatio,
            .pages = {{.number = ClassNumber{201},
                       .progId = L"Test.SwatchPage",
                       .typeName = IDS_UNITS_MM,
                       .title = IDS_UNITS_MM,
                       .dialog = 900,
                       .fields = {{SideField, L"Side", VT_I2},
                                  {BorderField, L"BorderStyle", VT_I4, {{0, 1}}},
                                  {LitField, L"Lit", VT_BOOL}}}}};
        return description;
    }

    short Side() const { return side; }
    // Keeps the side at 1 or more, so 0 and -5 both become 1. Code that writes the public field
    // directly bypasses this limit.
    void SetSide(short value) { side = std::max<short>(value, 1); }

    short side = 10;
    float ratio = 0.5F;
    bool lit = true;
    // Starts as a function that does nothing, so that destroying the window needs no check for an
    // empty one.
    std::function<void()> onWindowDestroyed = [] {};

private:
    void DoPropExchange(PropertyExchange& exchange) override {
        // The defaults repeat the initializers of the fields and must be changed together with
        // them, or a control without stored state would differ from a new one.
        exchange.Exchange("Side", side, 10);
        exchange.ExchangeSince(VersionWithRatio, "Ratio", ratio, 0.5F);
        exchange.Exchange("Lit", lit, true);
    }

    void OnDraw(const DrawRequest& request) override {
        // A control that wraps a system window class leaves its drawing to that class, and the
        // square is not drawn.
        if (ControlKind().systemClass) {
            DrawSystemClass(request);
            return;
        }
        FillSolid(request.dc, request.invalid, BackColor().Translated());
        // Half of it lies outside the control.
        const Point corner{request.bounds.right, request.bounds.bottom};
        FillSolid(request.dc, Rect::At(corner, {}).Inflated(side), Red);
    }

    void OnWindowDestroyed(HWND /*window*/) override { onWindowDestroyed(); }
};

}  // namespace halvane::test
