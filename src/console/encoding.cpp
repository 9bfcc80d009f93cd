/*
 * Picks GBK or UTF-8 output by matching case-folded locale names, the loaded codeset first and
 * then the variables.
 */
#include "console/encoding.hpp"

#include <cctype>
#include <string>

namespace yq {
namespace {

std::string folded(std::string_view s, int (*fold)(int)) {
    std::string v(s);
    // The cast to unsigned char keeps bytes above 0x7F non-negative, which the C character
    // functions require.
    for (auto& ch : v)
        ch = static_cast<char>(fold(static_cast<unsigned char>(ch)));
    return v;
}

bool names_utf8(std::string_view s) {
    std::string v = folded(s, std::tolower);
    return v.find("utf-8") != std::string::npos || v.find("utf8") != std::string::npos;
}

bool names_gbk(std::string_view s) {
    std::string v = folded(s, std::toupper);
    return v == "GBK" || v == "GB18030" || v == "CP936" || v == "GB2312";
}

} // namespace

GbkDecoder::Target terminal_encoding(const Locale& locale) {
    if (locale.codeset && names_gbk(*locale.codeset)) return GbkDecoder::Target::gbk;
    for (const auto& v : {locale.lc_all, locale.lc_ctype, locale.lang}) {
        if (!v || v->empty()) continue;
        if (names_utf8(*v)) return GbkDecoder::Target::utf8;
        auto dot = v->find('.');
        if (dot != std::string_view::npos && names_gbk(v->substr(dot + 1)))
            return GbkDecoder::Target::gbk;
        // The first variable set decides even when it names neither encoding: LC_ALL=C with
        // LANG=zh_CN.GBK gives UTF-8.
        break;
    }
    return GbkDecoder::Target::utf8;
}

} // namespace yq
