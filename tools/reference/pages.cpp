/*
 * Writes the two Markdown pages of the reference: one from the types read out of the type library,
 * the other from the module's message strings. The reference page starts with a list of links,
 * followed by a section for each class with its tables and notes, and ends with the constants.
 * Everything goes straight to the stream in reading order, so the order of the calls is the layout
 * of the page.
 */
#include "pages.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <ranges>
#include <stdexcept>
#include <string_view>

#include "frame/error.h"
#include "module/class_table.h"
#include "notes.h"
#include "platform/this_module.h"

namespace halvane {
namespace {

constexpr char Warning[] = "<!-- Written by scripts/docs: change the module or tools/reference, not this file. -->\n\n";

constexpr char ReferenceIntroduction[] = R"(# Object reference

What the type library declares, but for its hidden members. Types have their Visual Basic names; `LongPtr` is 32 bits in
the 32-bit module and 64 in the other. Arguments in square brackets are optional. The id is the dispatch id, by which a
C++ host knows an event. Read [Writing a host](hosts.md) for what the declarations do not tell.

)";

constexpr char ErrorIntroduction[] = R"(# Errors

A member that fails returns `DISP_E_EXCEPTION`, with the code below in `EXCEPINFO.wCode` and the message in
`bstrDescription`. `DicomGlobal.ErrorString` takes the code less 1000. `%s`, `%i` and the like stand for details of the
case. Messages follow the [setting](settings.md) `Language`, so test for codes.

)";

// Starts with two line breaks: the first ends the sentence written before it, the second leaves
// the blank line that sets the table apart.
constexpr char ErrorTableHead[] = R"(

| code | message |
|---|---|
)";

/// Text that stays as it is in a cell of a table.
std::string Escaped(std::string_view text) {
    std::string escaped;
    for (const char c : Trim(text)) {
        // These characters would end the cell or start markup, so "a|b" becomes "a\|b".
        if (std::string_view("\\|*<").find(c) != text.npos) {
            escaped += '\\';
        }
        // A line break would end the table row.
        escaped += c == '\r' || c == '\n' ? ' ' : c;
    }
    return escaped;
}

// Gives, for example, "`Name As String`, read-only". A method keeps its brackets even when it
// takes nothing, while a property gets them only with parameters. The suffix is left out when
// reading and writing are both possible.
std::string Signature(const MemberEntry& member) {
    std::string parameters;
    for (const std::string& parameter : member.parameters) {
        parameters.append(parameters.empty() ? "" : ", ").append(parameter);
    }
    std::string signature =
        member.isMethod || !parameters.empty() ? Format("%s(%s)", member.name, parameters) : member.name;
    signature = Format(member.type.empty() ? "`%s`" : "`%s As %s`", signature, member.type);
    if (member.canRead != member.canWrite) {
        signature += member.canRead ? ", read-only" : ", write-only";
    }
    return signature;
}

// Takes the range by forwarding reference, as a filter view cannot be iterated when const. A kind
// without members leaves no empty table behind.
void WriteMembers(std::ostream& page, std::string_view kind, std::ranges::range auto&& members) {
    if (std::ranges::empty(members)) {
        return;
    }
    page << "\n| " << kind << " | id | description |\n|---|---|---|\n";
    for (const MemberEntry& member : members) {
        page << Format("| %s | %i | %s |\n", Signature(member), member.id, Escaped(member.help));
    }
}

std::string Origin(const TypeEntry& type) {
    for (const ClassEntry& entry : ClassTable()) {
        // An entry without a ProgID does not count, so such a class is described as one that a
        // host cannot create. The check also keeps null from the string view below.
        if (entry.describe().ClassId() == type.id && entry.progId) {
            return Format("ProgID: `%s`", std::wstring_view(entry.progId));
        }
    }
    return "A host cannot create it.";
}

bool HasMember(const TypeEntry& type, std::string_view name) {
    const auto named = [name](const MemberEntry& member) { return member.name == name; };
    return std::ranges::any_of(type.members, named) || std::ranges::any_of(type.events, named);
}

/// A note that names a member the class no longer has stops the page from being written.
void WriteNotes(std::ostream& page, const TypeEntry& type) {
    bool first = true;
    for (const ReferenceNote& note : ReferenceNotes()) {
        if (note.type != type.name) {
            continue;
        }
        if (!HasMember(type, note.member)) {
            throw std::runtime_error(Format("a note is about %s.%s, which does not exist", note.type, note.member));
        }
        // The blank line before the first note keeps the list from running into the table above. A
        // class without notes gets neither.
        page << (first ? "\n" : "") << Format("- `%s`: %s\n", note.member, note.text);
        first = false;
    }
}

void WriteClass(std::ostream& page, const TypeEntry& type) {
    page << Format("\n## %s\n\n%s\n\n%s\n", type.name, Escaped(type.help), Origin(type));
    WriteMembers(page, "property", type.members | std::views::filter(std::not_fn(&MemberEntry::isMethod)));
    WriteMembers(page, "method", type.members | std::views::filter(&MemberEntry::isMethod));
    WriteMembers(page, "event", type.events);
    WriteNotes(page, type);
}

void WriteConstants(std::ostream& page, const TypeEntry& type) {
    page << "\n### " << type.name << "\n\n| name | value |\n|---|---|\n";
    for (const auto& [name, value] : type.constants) {
        page << Format("| `%s` | %s |\n", name, value);
    }
}

// Makes "[DicomImage](#dicomimage)" of "DicomImage". Only the case is changed, so the heading must
// be one word. The lambda takes an unsigned char because `tolower` is undefined for negative
// values.
std::string Link(std::string_view heading) {
    std::string anchor(heading);
    std::ranges::transform(anchor, anchor.begin(), [](unsigned char c) { return std::tolower(c); });
    return Format("[%s](#%s)", heading, anchor);
}

// The filter outlives this call, so it holds `kind` by value.
auto OfKind(TYPEKIND kind) {
    return std::views::filter([kind](const TypeEntry& type) { return type.kind == kind; });
}

}  // namespace

void WriteReferencePage(std::ostream& page, std::span<const TypeEntry> types) {
    page << Warning << ReferenceIntroduction;
    // Uses the same filter as the loop that writes the classes, so each link has its heading.
    for (const TypeEntry& type : types | OfKind(TKIND_COCLASS)) {
        page << "- " << Link(type.name) << '\n';
    }
    page << "- " << Link("Values") << '\n';

    for (const TypeEntry& type : types | OfKind(TKIND_COCLASS)) {
        WriteClass(page, type);
    }
    page << "\n## Values\n";
    for (const TYPEKIND kind : {TKIND_ENUM, TKIND_MODULE}) {
        for (const TypeEntry& type : types | OfKind(kind)) {
            WriteConstants(page, type);
        }
    }
}

void WriteErrorPage(std::ostream& page) {
    // The table ends at `Error::Text`: an error numbered after it would not be listed.
    constexpr unsigned LastErrorCode = FirstErrorCode + static_cast<unsigned>(Error::Text);

    std::string reserved;
    for (const Error error : ReservedErrors) {
        reserved += Format(reserved.empty() ? "%i" : ", %i", FirstErrorCode + static_cast<unsigned>(error));
    }
    page << Warning << ErrorIntroduction
         << Format("These codes are reserved: they have a message, but nothing raises them: %s.", reserved)
         << ErrorTableHead;
    // Starts one above `FirstErrorCode`, so the error of value 0 is left out.
    for (unsigned code = FirstErrorCode + 1; code <= LastErrorCode; ++code) {
        // Asks for US English whatever language is set. A code without a string gives an empty
        // message and no row.
        if (const auto message = ModuleString(code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)); !message.empty()) {
            // The message is an argument and not the format, so a `%s` within it is printed as it
            // stands.
            page << Format("| %i | %s |\n", code, Escaped(Narrow(message, CP_UTF8)));
        }
    }
}

}  // namespace halvane
