#ifndef DilatrixMarkup_h
#define DilatrixMarkup_h

#include <string>

/**
 * Escaping of text written into the generated HTML page and help project.
 * Values come from the proxy definition verbatim; only the characters the
 * markup itself gives a meaning to are replaced.
 */
namespace dilatrix
{
/**
 * `text` as element content: `&`, `<` and `>` replaced by their entities.
 */
std::string EscapeText(const std::string& text);

/**
 * `text` as a double-quoted attribute value: as EscapeText, and `"` too.
 */
std::string EscapeAttribute(const std::string& text);
}

#endif
