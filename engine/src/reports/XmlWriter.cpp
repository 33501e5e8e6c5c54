/*
 * Appends the document to out_ as calls come in, with open_ as the stack of started elements. The
 * stack gives both the indentation and the name for each closing tag, so a start() is matched by
 * an end() or by finish().
 */
#include "reports/XmlWriter.h"

#include "reports/XmlText.h"

namespace notar2::reports {

XmlWriter::XmlWriter() : out_("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") {}

// Leaves the tag without its closing bracket, since the callers end it differently.
void XmlWriter::openTag(std::string_view name, const Attributes& attributes) {
    out_.append(2 * open_.size(), ' ');
    out_ += '<';
    out_ += name;
    for (const auto& [attribute, value] : attributes) {
        out_ += ' ';
        out_ += attribute;
        out_ += "=\"";
        appendXmlText(out_, value, true);
        out_ += '"';
    }
}

void XmlWriter::start(std::string_view name, const Attributes& attributes) {
    openTag(name, attributes);
    out_ += ">\n";
    // Pushed only after openTag, which indents by the number of elements around this one.
    open_.emplace_back(name);
}

// A call with nothing open does nothing.
void XmlWriter::end() {
    if (open_.empty()) {
        return;
    }
    out_.append(2 * (open_.size() - 1), ' ');
    out_ += "</" + open_.back() + ">\n";
    open_.pop_back();
}

void XmlWriter::element(std::string_view name, std::string_view text,
                        const Attributes& attributes) {
    if (text.empty()) {
        empty(name, attributes);
        return;
    }
    openTag(name, attributes);
    out_ += '>';
    // No line break or indent is put around the text, as it would become part of the content.
    appendXmlText(out_, text, false);
    out_ += "</";
    out_ += name;
    out_ += ">\n";
}

void XmlWriter::empty(std::string_view name, const Attributes& attributes) {
    openTag(name, attributes);
    out_ += "/>\n";
}

// Moves the document out, so the writer is not for use afterwards.
std::string XmlWriter::finish() {
    while (!open_.empty()) {
        end();
    }
    return std::move(out_);
}

}  // namespace notar2::reports
