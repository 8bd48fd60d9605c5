// Pretty-printed XML text written straight into a string, character for character as the XML
// library's DOM serializer writes a document with pretty printing on: each element on its own
// line indented two spaces a level, a blank line before each child of the root element and before
// the root's end tag, an element without content as "<name/>", a text-only element on one line
// ("<name></name>" for an empty text), attributes in the order of their names, and the library's
// escapes (text: & < > CR; attribute values: & < " TAB LF CR). The record writer pages thousands
// of records through it, where building and serializing a DOM tree cost most of the export; its
// appends are inline (PageText.h), and it takes texts by their length.
#pragma once

#include "PageText.h"

#include <afx.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

namespace lumarc::transport {

class PrettyXmlText {
public:
    // Appends to `out`, which holds the XML declaration and its line break.
    explicit PrettyXmlText(PageText &out) : m_out(out) {}

    // A child of the open element (the root when none is open). `name` must outlive End().
    void Begin(const wchar_t *name) { Begin(name, std::wcslen(name)); }
    void Begin(const CString &name) {
        Begin(name.GetString(), static_cast<size_t>(name.GetLength()));
    }

    // The root element open with content, its start tag and the line break behind it written
    // before (a later page of a document cut into pages goes on from there). `name` must outlive
    // End().
    void ContinueRoot(const wchar_t *name, size_t length) {
        m_open.push_back(Element{name, length, true, false, true, {}});
        m_lineEnded = true;
    }

    // An attribute of the element just begun; a second value of a name replaces the first.
    void Attribute(const wchar_t *name, const CString &value) {
        std::vector<std::pair<CString, CString>> &attributes = m_open.back().attributes;
        for (auto &attribute : attributes) {
            if (attribute.first == name) {
                attribute.second = value;
                return;
            }
        }
        attributes.emplace_back(name, value);
    }

    // The whole text content of the open element.
    void Text(const wchar_t *at, size_t length) {
        Element &element = m_open.back();
        CloseStartTag(element);
        element.text = true;
        const wchar_t *end = at + length;
        while (at < end) {
            // Runs without a character to escape are copied whole.
            const wchar_t *plain = at;
            while (at < end && *at != L'&' && *at != L'<' && *at != L'>' && *at != L'\r')
                ++at;
            m_out.Append(plain, static_cast<size_t>(at - plain));
            if (at == end)
                break;
            m_out.Append(*at == L'&'   ? L"&amp;"
                         : *at == L'<' ? L"&lt;"
                         : *at == L'>' ? L"&gt;"
                                       : L"&#xD;");
            ++at;
        }
    }
    void Text(const CString &text) {
        Text(text.GetString(), static_cast<size_t>(text.GetLength()));
    }

    void End() {
        Element &element = m_open.back();
        const size_t depth = m_open.size() - 1;
        if (!element.started) {
            WriteAttributes(element);
            m_out.Append(L"/>", 2);
        } else {
            if (element.children) {
                m_out.Append(L'\n');
                if (depth == 0)
                    m_out.Append(L'\n');
                Indent(depth);
            }
            m_out.Append(L"</", 2);
            m_out.Append(element.name, element.length);
            m_out.Append(L'>');
        }
        m_open.pop_back();
        if (m_open.empty())
            m_out.Append(L'\n');
    }

private:
    struct Element {
        const wchar_t *name;
        size_t length;
        bool started = false; // the start tag is closed
        bool text = false;
        bool children = false;
        std::vector<std::pair<CString, CString>> attributes;
    };

    void Begin(const wchar_t *name, size_t length) {
        if (!m_open.empty()) {
            Element &parent = m_open.back();
            if (!parent.started)
                CloseStartTag(parent);
            parent.children = true;
        }
        const size_t depth = m_open.size();
        if (depth > 0) {
            if (!m_lineEnded)
                m_out.Append(L'\n');
            m_lineEnded = false;
            if (depth == 1)
                m_out.Append(L'\n');
            Indent(depth);
        }
        m_out.Append(L'<');
        m_out.Append(name, length);
        m_open.push_back(Element{name, length, false, false, false, {}});
    }

    void Indent(size_t depth) { m_out.Append(2 * depth, L' '); }

    void CloseStartTag(Element &element) {
        WriteAttributes(element);
        m_out.Append(L'>');
        element.started = true;
    }

    void WriteAttributes(Element &element) {
        if (element.attributes.empty())
            return;
        std::sort(element.attributes.begin(), element.attributes.end(),
                  [](const auto &a, const auto &b) {
                      return std::wcscmp(a.first.GetString(), b.first.GetString()) < 0;
                  });
        for (const auto &[name, value] : element.attributes) {
            m_out.Append(L' ');
            m_out.Append(name.GetString(), static_cast<size_t>(name.GetLength()));
            m_out.Append(L"=\"", 2);
            const wchar_t *at = value.GetString();
            const wchar_t *end = at + value.GetLength();
            for (; at < end; ++at) {
                switch (*at) {
                case L'&':
                    m_out.Append(L"&amp;");
                    break;
                case L'<':
                    m_out.Append(L"&lt;");
                    break;
                case L'"':
                    m_out.Append(L"&quot;");
                    break;
                case L'\t':
                    m_out.Append(L"&#x9;");
                    break;
                case L'\n':
                    m_out.Append(L"&#xA;");
                    break;
                case L'\r':
                    m_out.Append(L"&#xD;");
                    break;
                default:
                    m_out.Append(*at);
                }
            }
            m_out.Append(L'"');
        }
    }

    PageText &m_out;
    std::vector<Element> m_open;
    bool m_lineEnded = false;
};

} // namespace lumarc::transport
