/*
 * Reads and writes the marker segments that surround the entropy-coded data. For reading,
 * ReadFileHeader comes first and records the component identifiers, then ReadScanHeader is called
 * for each scan until it returns nothing. Both pass through ReadTablesAndMiscellany, which stores
 * Huffman tables and the restart interval as it meets them, so each scan gets the state in force
 * at its header. The writing functions only append, and the scan data belongs between the headers
 * and the trailer.
 */
#include "codec/lossless_markers.h"

#include <algorithm>
#include <numeric>
#include <string>

namespace halvane {
namespace {

// T.81 Table B.1.
namespace marker {
constexpr std::uint8_t Prefix = 0xFF;
constexpr std::uint8_t Tem = 0x01;
constexpr std::uint8_t Sof0 = 0xC0;
constexpr std::uint8_t Sof1 = 0xC1;
constexpr std::uint8_t Sof3 = 0xC3;
constexpr std::uint8_t Dht = 0xC4;
constexpr std::uint8_t Dac = 0xCC;
constexpr std::uint8_t Sof15 = 0xCF;
constexpr std::uint8_t Rst0 = 0xD0;
constexpr std::uint8_t Rst7 = 0xD7;
constexpr std::uint8_t Soi = 0xD8;
constexpr std::uint8_t Eoi = 0xD9;
constexpr std::uint8_t Sos = 0xDA;
constexpr std::uint8_t Dqt = 0xDB;
constexpr std::uint8_t Dri = 0xDD;
}  // namespace marker

// Horizontal factor 1 in the high four bits, vertical factor 1 in the low four.
constexpr std::uint8_t FullSampling = 0x11;
constexpr std::uint8_t AcTableClass = 0x10;
// Names DC table 1 in the high four bits and AC table 1 in the low four.
constexpr std::uint8_t NegatingSelector = 0x11;
constexpr std::size_t MostHuffmanValues = 256;
// A segment's length counts its own two bytes but not the marker.
constexpr int LengthFieldSize = 2;

// The fixed 8 bytes are length (2), precision (1), rows (2), columns (2) and component count (1).
// Three components give 17.
constexpr int FrameHeaderLength(int components) {
    return 8 + 3 * components;
}

// The fixed 6 bytes are length (2), component count (1) and the three parameters at the end. Three
// components give 12.
constexpr int ScanHeaderLength(int components) {
    return 6 + 2 * components;
}

// 0xC4 and 0xCC lie within the range of frame markers but define tables, so they are left out.
bool StartsOrEndsSomething(std::uint8_t code) {
    const bool startsFrame =
        code >= marker::Sof0 && code <= marker::Sof15 && code != marker::Dht && code != marker::Dac;
    return startsFrame || code == marker::Soi || code == marker::Eoi || code == marker::Sos;
}

// Keeps the low eight bits of each argument, which PutWord relies on: 0x1234 goes out as 0x12,
// 0x34.
void PutBytes(std::vector<std::uint8_t>& output, auto... bytes) {
    (output.push_back(static_cast<std::uint8_t>(bytes)), ...);
}

void PutWord(std::vector<std::uint8_t>& output, std::size_t word) {
    PutBytes(output, word >> 8, word);
}

void WriteFrameHeader(const FrameLayout& layout, int precision, std::vector<std::uint8_t>& output) {
    PutBytes(output, marker::Prefix, marker::Sof3);
    PutWord(output, FrameHeaderLength(layout.samples));
    PutBytes(output, precision);
    PutWord(output, layout.rows);
    PutWord(output, layout.columns);
    PutBytes(output, layout.samples);
    for (int component = 0; component < layout.samples; ++component) {
        // Components are identified by their index from 0, and WriteScanHeader must use the same
        // numbers. The last byte is the quantisation table, which lossless coding does not use.
        PutBytes(output, component, FullSampling, 0);
    }
}

void WriteHuffmanTable(int number, const HuffmanTable& table, std::vector<std::uint8_t>& output) {
    PutBytes(output, marker::Prefix, marker::Dht);
    PutWord(output, LengthFieldSize + 1 + table.counts.size() + table.values.size());
    // A number below 16 leaves the high four bits 0, which marks a DC table, the class that
    // lossless coding uses.
    PutBytes(output, number);
    output.insert(output.end(), table.counts.begin(), table.counts.end());
    output.insert(output.end(), table.values.begin(), table.values.end());
}

void WriteScanHeader(int components, int predictor, std::vector<std::uint8_t>& output) {
    PutBytes(output, marker::Prefix, marker::Sos);
    PutWord(output, ScanHeaderLength(components));
    PutBytes(output, components);
    for (int component = 0; component < components; ++component) {
        // The table number sits in the high four bits, so component 2 writes 0x20 and gets the
        // table that WriteHuffmanTable numbered 2.
        PutBytes(output, component, component << 4);
    }
    // The predictor takes the place of the start of spectral selection; the final 0 means no point
    // transform.
    PutBytes(output, predictor, 0, 0);
}

}  // namespace

LosslessFrameHeader LosslessMarkerReader::ReadFileHeader() {
    // The length is tested first so that a tiny input is reported as not being JPEG rather than as
    // ending early.
    if (input_.Remaining() < 2 || input_.U8() != marker::Prefix || input_.U8() != marker::Soi) {
        throw CodecError(CodecFault::NotJpegFile);
    }
    const std::uint8_t code = ReadTablesAndMiscellany();
    // Baseline and extended sequential frames are let through as well, and their headers are read
    // just like that of SOF3.
    if (code != marker::Sof0 && code != marker::Sof1 && code != marker::Sof3) {
        Warn("Unsupported SOF marker type", code);
        throw CodecError(code == marker::Eoi ? CodecFault::EmptyJpegFile : CodecFault::CorruptJpegData);
    }
    return ReadFrameHeader();
}

std::optional<LosslessScanHeader> LosslessMarkerReader::ReadScanHeader() {
    // The end of the image finishes the scans quietly. Another frame or start of image also ends
    // them, but with a warning.
    if (const std::uint8_t code = ReadTablesAndMiscellany(); code != marker::Sos) {
        if (code != marker::Eoi) {
            Warn("Unexpected marker", code);
        }
        return std::nullopt;
    }
    const int length = input_.U16BE();
    const int components = input_.U8();
    if (length != ScanHeaderLength(components) || components == 0 || components > MostScanComponents) {
        throw CodecError(CodecFault::BogusSosLength);
    }
    // Takes the interval as it stands now; a later DRI segment affects only later scans.
    LosslessScanHeader scan{.restartInterval = restartInterval_};
    for (int i = 0; i < components; ++i) {
        ReadScanComponent(scan);
    }
    scan.predictor = input_.U8();
    input_.Skip(1);  // The end of spectral selection.
    // The high four bits of this byte are dropped.
    scan.pointTransform = input_.U8() & 0x0F;
    return scan;
}

void LosslessMarkerReader::ReadRestartMarker(int number) {
    // Restart markers run from RST0 to RST7 and start over, so restart 9 must be RST1.
    if (FindMarker() != marker::Rst0 + number % 8) {
        throw CodecError(CodecFault::CorruptJpegData);
    }
}

// Skips everything up to a 0xFF followed by neither 0xFF nor 0. Repeated 0xFF bytes are fill, and
// 0xFF 0 is a data byte, not a marker: from 12 FF 00 FF FF D9 it returns D9. The input is left
// just after the code.
std::uint8_t LosslessMarkerReader::FindMarker() {
    for (bool afterPrefix = false;;) {
        const std::uint8_t byte = input_.U8();
        if (afterPrefix && byte != marker::Prefix && byte != 0) {
            return byte;
        }
        afterPrefix = byte == marker::Prefix;
    }
}

/// Returns the first marker that is neither (T.81 B.2.4).
std::uint8_t LosslessMarkerReader::ReadTablesAndMiscellany() {
    for (;;) {
        const std::uint8_t code = FindMarker();
        if (StartsOrEndsSomething(code)) {
            return code;
        }
        if (code == marker::Dht) {
            ReadHuffmanTables();
        } else if (code == marker::Dri) {
            ReadRestartInterval();
        } else if (code == marker::Tem || (code >= marker::Rst0 && code <= marker::Rst7)) {
            // These markers stand alone without a length, so reading a segment here would swallow
            // whatever follows.
            Warn("Warning: unexpected marker", code);
        } else {
            if (code == marker::Dqt) {
                Warn("Not a lossless JPEG file.");
            }
            // Segments of no interest are read and thrown away, which moves the input past them.
            ReadSegment();
        }
    }
}

ByteReader LosslessMarkerReader::ReadSegment() {
    // A length of 19 gives 17 bytes of content. Lengths of 0 and 1, too small to cover the field
    // itself, give an empty segment instead of a negative size.
    return ByteReader(input_.Take(std::max(input_.U16BE() - LengthFieldSize, 0)));
}

void LosslessMarkerReader::ReadHuffmanTables() {
    // One segment may define several tables, one after the other.
    for (ByteReader segment = ReadSegment(); !segment.AtEnd();) {
        const std::uint8_t number = segment.U8();
        HuffmanTable table{.counts = segment.Read<decltype(table.counts)>()};
        // Summed as std::size_t because the counts are bytes, whose total may exceed 255.
        const std::size_t total = std::accumulate(table.counts.begin(), table.counts.end(), std::size_t{0});
        if (total > MostHuffmanValues || total > segment.Remaining()) {
            throw CodecError(CodecFault::BogusDhtCounts);
        }
        const std::span<const std::uint8_t> values = segment.Take(total);
        table.values.assign(values.begin(), values.end());
        // A number with this bit is at least 16, so the index check below throws right after the
        // warning.
        if (number & AcTableClass) {
            Warn("Huffman table for lossless JPEG is not defined.");
        }
        if (number >= tables_.size()) {
            throw CodecError(CodecFault::BogusDhtIndex);
        }
        // A table with the same number replaces the earlier one. Scan headers already returned
        // keep their own copies.
        tables_[number] = std::move(table);
    }
}

void LosslessMarkerReader::ReadRestartInterval() {
    if (input_.U16BE() != LengthFieldSize + sizeof(std::uint16_t)) {
        throw CodecError(CodecFault::BogusDriLength);
    }
    restartInterval_ = input_.U16BE();
}

LosslessFrameHeader LosslessMarkerReader::ReadFrameHeader() {
    const int length = input_.U16BE();
    // Braced initialisers are evaluated from left to right, so the fields must stay in the order
    // of the stream.
    const LosslessFrameHeader frame{
        .precision = input_.U8(), .rows = input_.U16BE(), .columns = input_.U16BE(), .components = input_.U8()};
    if (frame.rows == 0 || frame.columns == 0 || frame.components == 0) {
        throw CodecError(CodecFault::EmptyJpegImage);
    }
    if (frame.precision < LowestLosslessPrecision || frame.precision > HighestLosslessPrecision) {
        throw CodecError(CodecFault::UnsupportedJpegPrecision);
    }
    if (length != FrameHeaderLength(frame.components)) {
        throw CodecError(CodecFault::BogusSofLength);
    }
    for (int i = 0; i < frame.components; ++i) {
        // The position in awaited_ is the component's index in a pixel. Entries are appended, so
        // ReadFileHeader is meant to run once per reader.
        awaited_.emplace_back(input_.U8());
        if (input_.U8() != FullSampling) {
            throw CodecError(CodecFault::DownsamplingUnsupported);
        }
        input_.Skip(1);  // The quantisation table.
    }
    return frame;
}

void LosslessMarkerReader::ReadScanComponent(LosslessScanHeader& scan) {
    // An emptied entry equals no identifier, so a component named a second time is rejected. If
    // the frame repeats an identifier, its entries are used up in order.
    const auto component = std::find(awaited_.begin(), awaited_.end(), input_.U8());
    if (component == awaited_.end()) {
        throw CodecError(CodecFault::InvalidSosComponent);
    }
    // Emptied rather than erased, so the indices of the other components do not shift.
    component->reset();

    // In colour, or without a table 0, this selector is only table 1 with a needless AC table beside it.
    const std::uint8_t selector = input_.U8();
    // Selector 0x11 counts as the mark only with one component in the frame and a table 0 present;
    // the scan then uses table 0. Otherwise 0x11 simply means table 1.
    scan.negated = selector == NegatingSelector && awaited_.size() == 1 && tables_[0];
    const std::size_t number = scan.negated ? 0 : selector >> 4;
    if (number >= tables_.size() || !tables_[number]) {
        throw CodecError(CodecFault::UndefinedHuffmanTable);
    }
    // The table is copied, so a later redefinition cannot change this scan.
    scan.components.push_back({.index = static_cast<int>(component - awaited_.begin()), .table = *tables_[number]});
}

void LosslessMarkerReader::Warn(std::string_view text, std::optional<std::uint8_t> code) const {
    if (!warn_) {
        return;
    }
    std::string line(text);
    if (code) {
        constexpr std::string_view Digits = "0123456789abcdef";
        // Code 0xC4 is appended as " 0xc4".
        line += {' ', '0', 'x', Digits[*code >> 4], Digits[*code & 0x0F]};
    }
    warn_(line);
}

void WriteLosslessHeaders(const FrameLayout& layout, int precision, int predictor, std::span<const HuffmanTable> tables,
                          std::vector<std::uint8_t>& output) {
    PutBytes(output, marker::Prefix, marker::Soi);
    WriteFrameHeader(layout, precision, output);
    // Needs at least as many tables as components. Their order gives the numbers that the scan
    // header refers to.
    for (int component = 0; component < layout.samples; ++component) {
        WriteHuffmanTable(component, tables[component], output);
    }
    WriteScanHeader(layout.samples, predictor, output);
}

void WriteLosslessTrailer(std::vector<std::uint8_t>& output) {
    PutBytes(output, marker::Prefix, marker::Eoi);
    // The padding byte comes after the end marker, outside the image. The whole vector is
    // measured, so the stream's own length becomes even only if it began in an empty vector.
    if (output.size() % 2 != 0) {
        output.push_back(0);
    }
}

}  // namespace halvane
