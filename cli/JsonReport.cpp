/*
 * Builds the JSON documents for a copy run and for a card check from summaries that the caller has
 * filled. The objects are ordered, so keys appear in the order the code assigns them. Names and
 * reasons pass through PutName, which makes them valid UTF-8, and error numbers become names in
 * PutError. Both documents use the same helpers for entries left out and files left on the card,
 * so a change there alters both. Scripts depend on the keys and the words for enum values, which
 * are therefore fixed English text.
 */
#include "cli/JsonReport.h"

#include <cstring>
#include <nlohmann/json.hpp>

namespace tagablage::cli {

namespace {

using Json = nlohmann::ordered_json;

// Length of the well-formed UTF-8 sequence at `i`, 0 when there is none:
// no overlong forms, no surrogates, nothing past U+10FFFF.
std::size_t SequenceLength(const std::string& text, std::size_t i) {
    // Past the end it gives 0x100, more than a byte can hold, so a sequence cut off by the end of
    // the text fails the range tests without a length check of its own.
    auto at = [&](std::size_t k) -> unsigned { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0x100; };
    const unsigned lead = at(i);
    // Tests the byte k places after the lead. The default range is that of a continuation byte;
    // the callers narrow it for the first one where the lead alone is not enough.
    auto tail = [&](std::size_t k, unsigned low = 0x80, unsigned high = 0xBF) {
        return at(i + k) >= low && at(i + k) <= high;
    };
    if (lead < 0x80) return 1;
    // Starts at C2 because C0 and C1 could only begin overlong forms. C3 A4 gives 2; C3 at the end
    // of the text gives 0.
    if (lead >= 0xC2 && lead <= 0xDF) return tail(1) ? 2 : 0;
    // Below A0 the second byte would spell a character that fits in two bytes.
    if (lead == 0xE0) return tail(1, 0xA0) && tail(2) ? 3 : 0;
    // ED followed by A0 or more would be a surrogate.
    if (lead == 0xED) return tail(1, 0x80, 0x9F) && tail(2) ? 3 : 0;
    if (lead >= 0xE1 && lead <= 0xEF) return tail(1) && tail(2) ? 3 : 0;
    // Below 90 the second byte would spell a character that fits in three bytes.
    if (lead == 0xF0) return tail(1, 0x90) && tail(2) && tail(3) ? 4 : 0;
    if (lead >= 0xF1 && lead <= 0xF3) return tail(1) && tail(2) && tail(3) ? 4 : 0;
    // F4 8F BF BF is U+10FFFF, the last code point; a second byte of 90 would go past it.
    if (lead == 0xF4) return tail(1, 0x80, 0x8F) && tail(2) && tail(3) ? 4 : 0;
    return 0;
}

// Names come from a card and may be in any encoding; JSON must be UTF-8.
// The readable form alone would lose the name, so a script that needs the
// exact file gets its bytes as well.
void PutName(Json& object, const std::string& key, const std::string& name) {
    // The bytes 61 FF 62 give "a", U+FFFD, "b" under the key itself and "61ff62" under key +
    // "Bytes".
    std::string readable;
    bool valid = true;
    for (std::size_t i = 0; i < name.size();) {
        if (const std::size_t n = SequenceLength(name, i)) {
            readable.append(name, i, n);
            i += n;
        } else {
            // Just one byte is skipped, so the scan finds the next good character at once. A
            // three-byte sequence that lacks its last byte gives two marks, one for each byte
            // present.
            readable += "\xEF\xBF\xBD";
            valid = false;
            ++i;
        }
    }
    object[key] = readable;
    // The "Bytes" key exists only when the readable form differs from the name, so its presence
    // tells a script which one to use.
    if (valid) return;
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    // Covers the whole name, not just the bad bytes. With a signed char, byte >> 4 could be
    // negative and index before the table.
    for (unsigned char byte : name) {
        hex += kHex[byte >> 4];
        hex += kHex[byte & 15];
    }
    object[key + "Bytes"] = hex;
}

// strerrorname_np gives the untranslated symbol, such as "ENOSPC", and null for a number it does
// not know. In that case, and for code 0, there is no "error" key and the reason stands alone.
void PutError(Json& object, int code, const std::string& reason) {
    // The reason is in the user's language; the name is what a script can test.
    if (code == kCopyDiffers)
        object["error"] = "mismatch";
    else if (code != 0)
        if (const char* name = strerrorname_np(code)) object["error"] = name;
    PutName(object, "reason", reason);
}

const char* EndName(RunSummary::End end) {
    switch (end) {
    case RunSummary::End::Complete: return "complete";
    case RunSummary::End::Interrupted: return "interrupted";
    case RunSummary::End::SourceGone: return "sourceGone";
    case RunSummary::End::DestinationFault: return "destinationFault";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new one is not handled.
    return "complete";
}

const char* KindName(LeftOutReason kind) {
    switch (kind) {
    case LeftOutReason::Unreadable: return "unreadable";
    case LeftOutReason::Link: return "link";
    case LeftOutReason::OtherDevice: return "otherDevice";
    case LeftOutReason::BadName: return "badName";
    case LeftOutReason::NotOffered: return "notOffered";
    }
    return "unreadable";
}

const char* KindName(CardFileKind kind) {
    switch (kind) {
    case CardFileKind::Raw: return "raw";
    case CardFileKind::Video: return "video";
    case CardFileKind::Image: return "image";
    case CardFileKind::Other: return "other";
    }
    return "other";
}

Json LeftOutList(const std::vector<RunSummary::Skipped>& skipped) {
    Json leftOut = Json::array();
    for (const RunSummary::Skipped& s : skipped) {
        Json entry = Json::object();
        PutName(entry, "path", s.path);
        entry["kind"] = KindName(s.kind);
        // An empty reason leaves the key out instead of writing an empty string.
        if (!s.reason.empty()) PutName(entry, "reason", s.reason);
        leftOut.push_back(std::move(entry));
    }
    return leftOut;
}

Json OnCardCounts(const LeftOnCardCounts& onCard) {
    // A braced list whose items are all pairs starting with a string becomes a JSON object, not an
    // array.
    return Json{{"raw", onCard.raw}, {"video", onCard.video}, {"image", onCard.image}, {"other", onCard.other}};
}

Json CardFileList(const std::vector<RunSummary::CardFile>& files) {
    Json list = Json::array();
    for (const RunSummary::CardFile& f : files) {
        Json entry = Json::object();
        PutName(entry, "path", f.path);
        entry["kind"] = KindName(f.kind);
        list.push_back(std::move(entry));
    }
    return list;
}

}  // namespace

std::string JsonDocument(const RunSummary& summary) {
    Json doc = Json::object();
    doc["dryRun"] = summary.dryRun;
    doc["end"] = EndName(summary.end);
    // The "fault" key is there only for this end, so a script should test "end" first.
    if (summary.end == RunSummary::End::DestinationFault) {
        Json fault = Json::object();
        PutError(fault, summary.faultCode, summary.faultReason);
        doc["fault"] = fault;
    }
    const ScanCounts& c = summary.counts;
    doc["counts"] = Json{{"found", c.found},     {"copied", c.copied},   {"present", c.present},
                         {"failed", c.failed},   {"leftOut", c.leftOut}, {"leftOnCard", OnCardCounts(c.leftOnCard)}};

    // Written even when empty, so a script can loop over it without testing for the key.
    Json failed = Json::array();
    for (const RunSummary::Failure& f : summary.failed) {
        Json entry = Json::object();
        PutName(entry, "source", f.source);
        PutName(entry, "target", f.target);
        PutError(entry, f.code, f.reason);
        failed.push_back(std::move(entry));
    }
    doc["failed"] = std::move(failed);

    doc["leftOut"] = LeftOutList(summary.leftOut);

    doc["leftOnCard"] = CardFileList(summary.leftOnCard);
    doc["leftOnCardNotListed"] = summary.leftOnCardNotListed;

    // A real run has no "planned" key at all, which differs from a dry run with nothing to list.
    if (summary.dryRun) {
        Json planned = Json::array();
        for (const RunSummary::Planned& p : summary.planned) {
            Json entry = Json::object();
            PutName(entry, "source", p.source);
            PutName(entry, "target", p.target);
            entry["action"] = p.present ? "present" : "copy";
            planned.push_back(std::move(entry));
        }
        doc["planned"] = std::move(planned);
    }
    // Every string went through PutName; replace is only a guard.
    return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace tagablage::cli

namespace tagablage::cli {

std::string JsonCheckDocument(const CheckSummary& summary) {
    Json doc = Json::object();
    doc["check"] = true;
    switch (summary.end) {
    case CheckSummary::End::Complete: doc["end"] = "complete"; break;
    case CheckSummary::End::Interrupted: doc["end"] = "interrupted"; break;
    case CheckSummary::End::SourceGone: doc["end"] = "sourceGone"; break;
    }
    // Both false when other files are only on the card; photosSafe tells
    // that from a photo not proven.
    doc["allSafe"] = summary.verdict == CardVerdict::Safe;
    // Safe gives true for both keys, OthersOnlyOnCard gives allSafe false and photosSafe true,
    // PhotosNotSafe gives false for both.
    doc["photosSafe"] = summary.verdict != CardVerdict::PhotosNotSafe;
    const CheckCounts& c = summary.counts;
    doc["counts"] = Json{{"photos", c.photos},
                         {"safe", c.safe},
                         {"missing", c.missing},
                         {"different", c.different},
                         {"unreadable", c.unreadable},
                         {"leftOut", c.leftOut},
                         {"outsidePeriod", c.outsidePeriod},
                         {"leftOnCard", OnCardCounts(c.leftOnCard)}};
    // One shape for the three lists. A photo without a reason gets neither "error" nor "reason",
    // only its two paths.
    auto list = [](const std::vector<CheckSummary::Photo>& photos) {
        Json entries = Json::array();
        for (const CheckSummary::Photo& p : photos) {
            Json entry = Json::object();
            PutName(entry, "source", p.source);
            PutName(entry, "target", p.target);
            if (!p.reason.empty()) PutError(entry, p.code, p.reason);
            entries.push_back(std::move(entry));
        }
        return entries;
    };
    doc["missing"] = list(summary.missing);
    doc["different"] = list(summary.different);
    doc["unreadable"] = list(summary.unreadable);
    doc["leftOut"] = LeftOutList(summary.leftOut);
    doc["leftOnCard"] = CardFileList(summary.leftOnCard);
    doc["leftOnCardNotListed"] = summary.leftOnCardNotListed;
    return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace tagablage::cli
