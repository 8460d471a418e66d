/*
 * Puts an object of the module through what a host might do with it: reading values, rendering,
 * and writing in several syntaxes. Most steps sit in an Attempt of their own, so that a refusal of
 * one does not keep the later ones from running. ReadImage and the listing of attributes have no
 * such cover, and their errors go to the caller.
 */
#include "exercise.h"

#include "findings.h"

namespace halvane::test {

Value ReadImage(const std::filesystem::path& file) {
    return Create("DicomImages").Call("ReadFile", file.wstring());
}

void Dump(const Value& dataSet) {
    for (const Value& attribute : dataSet.Get("Attributes").Items()) {
        Attempt([&] {
            attribute.Get("Description");
            attribute.Get("VM");
            const Value value = attribute.Get("Value");
            // An object here is a sequence, whose items are dumped by recursion. A null object has
            // no items to visit.
            if (value.Type() != VT_DISPATCH) {
                attribute.Get("UnicodeValue");
            } else if (value.Object()) {
                std::ranges::for_each(value.Items(), &Dump);
            }
        });
    }
}

void Render(const Value& image) {
    Attempt([&] { image.Call("ArrayExport", "BMP"); });
    Attempt([&] { image.Call("PrinterImage", 8, 1, true, 1, 0, 0, 0, 0); });
    Attempt([&] {
        image.Put("Frame", image.Get("FrameCount"));
        image.Call("SetDefaultWindows");
        image.Call("Capture", true);
    });
}

void Rewrite(const Value& image, std::size_t choice) {
    constexpr const char* Syntaxes[] = {"1.2.840.10008.1.2",     "1.2.840.10008.1.2.1",    "1.2.840.10008.1.2.2",
                                        "1.2.840.10008.1.2.5",   "1.2.840.10008.1.2.4.50", "1.2.840.10008.1.2.4.51",
                                        "1.2.840.10008.1.2.4.70"};
    Attempt([&] { image.Call("WriteArray", true, image.Get("ReceivedSyntax")); });
    // The remainder keeps any choice in range: 9 % 7 = 2 picks the third syntax.
    Attempt([&] { image.Call("WriteArray", true, Syntaxes[choice % std::size(Syntaxes)]); });
}

void MustRun(const PeerCommand& command) {
    if (const PeerResult result = RunPeer(command); result.status != 0) {
        throw std::runtime_error(command.front().Text() + " failed:\n" + result.output);
    }
}

}  // namespace halvane::test
