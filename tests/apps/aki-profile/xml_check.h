// A strict reader of XML documents for the tests: it accepts only well-formed XML 1.0
// in valid UTF-8 (no DTD) and gives back the element tree with attribute values and
// text decoded, so a test can look at the picture's elements.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace aki::testing {

// Children are held by value, so the root owns the whole tree. Pointers to elements stay valid
// only while that tree is neither destroyed nor changed.
struct XmlElement {
    std::string name;
    // Kept in source order. The reader refuses a repeated name, so a lookup has at most one match.
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<XmlElement> children;
    std::string text;  // the element's own character data, decoded, children's left out

    // An absent attribute gives nullopt, which differs from one that is present but empty.
    std::optional<std::string> attribute(std::string_view key) const {
        for (const auto& [name_, value] : attributes) {
            if (name_ == key) return value;
        }
        return std::nullopt;
    }

    // The text of the element and of all its descendants, in document order.
    std::string allText() const {
        std::string out = text;
        for (const XmlElement& child : children) out += child.allText();
        return out;
    }

    // Visits the element itself, then its children from first to last, and goes on below an
    // element that matched. The result is therefore in the order of the start tags.
    void collect(const std::function<bool(const XmlElement&)>& wanted, std::vector<const XmlElement*>& out) const {
        if (wanted(*this)) out.push_back(this);
        for (const XmlElement& child : children) child.collect(wanted, out);
    }

    std::vector<const XmlElement*> withClass(std::string_view cls) const {
        std::vector<const XmlElement*> out;
        // Compares the whole attribute, so an element with two class names is not found under
        // either of them. One without the attribute does not match.
        collect([&](const XmlElement& e) { return e.attribute("class") == std::string(cls); }, out);
        return out;
    }
};

// After an error, root may still hold the part read up to that point, so check error before
// relying on the tree.
struct XmlDocument {
    XmlElement root;
    std::string error;  // empty when well formed
};

// Descends recursively through the text with at_ as the only position. The first failure is stored
// in error_ and passed up as false without being overwritten. An object serves for one read, since
// at_ is not reset, and the text must outlive it.
class XmlReader {
public:
    explicit XmlReader(std::string_view text) : text_(text) {}

    XmlDocument read() {
        XmlDocument document;
        // Comes first because the rest searches byte by byte for ASCII signs. In valid UTF-8 the
        // bytes of longer characters are all 80 or above, so such a sign cannot turn up inside
        // one.
        if (!validUtf8()) return failed(document, "not valid UTF-8 or a character XML does not allow");
        // The declaration counts only at the very first byte, and its content is skipped unread.
        // After white space it is refused, because a question mark cannot begin an element name.
        if (text_.substr(0, 5) == "<?xml") {
            const std::size_t end = text_.find("?>");
            if (end == std::string_view::npos) return failed(document, "unterminated XML declaration");
            at_ = end + 2;
        }
        skipMisc();
        if (!element(document.root)) return failed(document, error_);
        skipMisc();
        // A second root, stray text or an unclosed comment after the root all end up here.
        if (at_ != text_.size()) return failed(document, "content after the root element");
        return document;
    }

private:
    static XmlDocument failed(XmlDocument& document, std::string message) {
        document.error = std::move(message);
        return document;
    }

    // Decodes each character to its code point and then checks the range. C3 A9 has length 2: the
    // lead gives 3, the next byte adds 29 hex, and the result is E9.
    bool validUtf8() const {
        std::size_t k = 0;
        while (k < text_.size()) {
            const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text_[i]); };
            const std::uint8_t lead = byte(k);
            std::size_t length = 0;
            char32_t cp = 0;
            if (lead < 0x80) {
                length = 1;
                cp = lead;
            } else if (lead >= 0xC2 && lead <= 0xDF) {
                length = 2;
                cp = lead & 0x1F;
            } else if (lead >= 0xE0 && lead <= 0xEF) {
                length = 3;
                cp = lead & 0x0F;
            } else if (lead >= 0xF0 && lead <= 0xF4) {
                length = 4;
                cp = lead & 0x07;
            } else {
                return false;
            }
            // Must come before the loop, which reads the following bytes without a check of its
            // own.
            if (k + length > text_.size()) return false;
            for (std::size_t i = 1; i < length; ++i) {
                if ((byte(k + i) & 0xC0) != 0x80) return false;
                cp = (cp << 6) | (byte(k + i) & 0x3F);
            }
            // The smallest code point that needs each length, indexed by length. It refuses
            // overlong forms: E0 80 AF decodes to 2F, which is below 800 hex. Surrogates are
            // refused in the same test.
            const char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
            if (cp < minimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
            if (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') return false;
            if (cp == 0xFFFE || cp == 0xFFFF) return false;
            k += length;
        }
        return true;
    }

    // Stricter than XML, which also allows many non-ASCII letters in names.
    static bool nameChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == ':' || c == '.';
    }

    void skipSpace() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t')) {
            ++at_;
        }
    }

    void skipMisc() {
        while (true) {
            skipSpace();
            if (text_.substr(at_, 4) == "<!--") {
                const std::size_t end = text_.find("-->", at_ + 4);
                // Leaves the position on the unclosed comment, so the caller's next step fails
                // there and the error is not lost.
                if (end == std::string_view::npos) return;
                at_ = end + 3;
            } else {
                return;
            }
        }
    }

    bool name(std::string& out) {
        const std::size_t start = at_;
        while (at_ < text_.size() && nameChar(text_[at_])) ++at_;
        out = std::string(text_.substr(start, at_ - start));
        // These characters may occur inside a name but not begin one. An empty name means that the
        // position was not on a name at all.
        if (out.empty() || (out[0] >= '0' && out[0] <= '9') || out[0] == '-' || out[0] == '.') {
            return fail("bad name at byte " + std::to_string(start));
        }
        return true;
    }

    // Always returns false, so a caller can record the message and leave in one statement.
    bool fail(std::string message) {
        error_ = std::move(message);
        return false;
    }

    // Decodes character data up to the stop character; '<' inside is an error for
    // attribute values, and every '&' must start a known reference.
    bool characterData(std::string_view raw, std::string& out) {
        // Appends to out without clearing it, because the text of an element can arrive in several
        // pieces between its children.
        for (std::size_t k = 0; k < raw.size(); ++k) {
            if (raw[k] == '<') return fail("'<' in character data");
            if (raw[k] != '&') {
                out += raw[k];
                continue;
            }
            const std::size_t end = raw.find(';', k);
            if (end == std::string_view::npos) return fail("'&' without ';'");
            const std::string_view entity = raw.substr(k + 1, end - k - 1);
            if (entity == "lt")
                out += '<';
            else if (entity == "gt")
                out += '>';
            else if (entity == "amp")
                out += '&';
            else if (entity == "quot")
                out += '"';
            else if (entity == "apos")
                out += '\'';
            else if (entity.size() > 1 && entity[0] == '#') {
                const bool hex = entity[1] == 'x';
                const std::string digits(entity.substr(hex ? 2 : 1));
                // Checked before the conversion because stoul would also take signs, leading
                // blanks and a 0x prefix. In hexadecimal, the digits 41 give 65, the letter A.
                if (digits.empty() ||
                    digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos) {
                    return fail("bad character reference");
                }
                const unsigned long cp = std::stoul(digits, nullptr, hex ? 16 : 10);
                if (cp > 0x7F) return fail("the tests expect non-ASCII characters written directly");
                out += static_cast<char>(cp);
            } else {
                return fail("unknown entity &" + std::string(entity) + ";");
            }
            // Moves to the semicolon; the loop's own increment then steps past it.
            k = end;
        }
        return true;
    }

    // Expects the position on the opening bracket and, on success, leaves it just behind the end
    // of the element. It calls itself for children, so the recursion is as deep as the nesting.
    bool element(XmlElement& out) {
        if (at_ >= text_.size() || text_[at_] != '<') return fail("expected an element");
        ++at_;
        if (!name(out.name)) return false;
        while (true) {
            // Remembered to see whether any white space was skipped. The two tag endings are
            // tested first because they need none, while an attribute directly after a closing
            // quote is refused.
            const std::size_t before = at_;
            skipSpace();
            if (at_ >= text_.size()) return fail("unterminated start tag");
            if (text_.substr(at_, 2) == "/>") {
                at_ += 2;
                return true;
            }
            if (text_[at_] == '>') {
                ++at_;
                break;
            }
            if (at_ == before) return fail("attributes must be separated by white space");
            std::string key;
            if (!name(key)) return false;
            skipSpace();
            if (at_ >= text_.size() || text_[at_] != '=') return fail("expected '=' after " + key);
            ++at_;
            skipSpace();
            if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\'')) return fail("unquoted value");
            const char quote = text_[at_++];
            // The value ends at the same kind of quote that opened it, so the other kind may occur
            // inside.
            const std::size_t end = text_.find(quote, at_);
            if (end == std::string_view::npos) return fail("unterminated attribute value");
            std::string value;
            if (!characterData(text_.substr(at_, end - at_), value)) return false;
            at_ = end + 1;
            if (out.attribute(key)) return fail("attribute " + key + " twice");
            out.attributes.emplace_back(key, value);
        }
        // Content: text, comments and child elements up to the matching end tag.
        while (true) {
            const std::size_t next = text_.find('<', at_);
            if (next == std::string_view::npos) return fail("element " + out.name + " is not closed");
            const std::string_view raw = text_.substr(at_, next - at_);
            // XML forbids this sequence in character data, even outside a CDATA section.
            if (raw.find("]]>") != std::string_view::npos) return fail("']]>' in text");
            if (!characterData(raw, out.text)) return false;
            at_ = next;
            if (text_.substr(at_, 4) == "<!--") {
                const std::size_t end = text_.find("-->", at_ + 4);
                if (end == std::string_view::npos) return fail("unterminated comment");
                // The comment adds nothing, and the text before and after it is joined.
                at_ = end + 3;
            } else if (text_.substr(at_, 2) == "</") {
                at_ += 2;
                std::string closing;
                if (!name(closing)) return false;
                skipSpace();
                if (closing != out.name || at_ >= text_.size() || text_[at_] != '>') {
                    return fail("end tag </" + closing + "> does not close <" + out.name + ">");
                }
                ++at_;
                return true;
            } else {
                // The child is added first and filled in place. The nested call grows only that
                // child's own list, so the reference stays valid. CDATA sections and processing
                // instructions also arrive here and fail on their name.
                out.children.emplace_back();
                if (!element(out.children.back())) return false;
            }
        }
    }

    // A view only: the characters belong to the caller.
    std::string_view text_;
    std::size_t at_ = 0;
    std::string error_;
};

// The result holds copies of all names, values and text, so the source may be gone afterwards, and
// a temporary string can be passed directly.
inline XmlDocument readXml(std::string_view text) {
    return XmlReader(text).read();
}

}  // namespace aki::testing
