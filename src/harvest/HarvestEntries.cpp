// CHarvestDlg::AddArticle, and the forming of an article's download address and report line.
#include <array>
#include <charconv>
#include <span>

#include "harvest/CHarvestDlg.h"
#include "harvest/UrlQuery.h"

namespace markhaul {
namespace {

// The number's decimal digits, written into `digits`.
std::string_view Decimal(char (&digits)[16], std::int32_t number)
{
    return {digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, number).ptr - digits)};
}

// Everything of an address before the article number.
std::string DownloadAddressPrefix(std::string_view base, const std::string& groupName)
{
    return std::string(base) + "/news-bin/wwwdecode?" + PercentEncodeQuery(groupName) + "/";
}

std::array<std::string_view, 2> DownloadAddressPieces(std::string_view prefix, std::string_view decimal)
{
    return {prefix, decimal};
}

// "group : number : first(second)"
std::array<std::string_view, 8> ReportLine(std::string_view groupName, std::string_view decimal, std::string_view first,
                                           std::string_view second)
{
    return {groupName, " : ", decimal, " : ", first, "(", second, ")"};
}

std::string Joined(std::span<const std::string_view> pieces)
{
    std::string text;
    for (std::string_view piece : pieces)
        text += piece;
    return text;
}

} // namespace

std::string BuildDownloadAddress(std::string_view base, const std::string& groupName, std::int32_t number)
{
    char digits[16];
    return Joined(DownloadAddressPieces(DownloadAddressPrefix(base, groupName), Decimal(digits, number)));
}

std::string BuildReportLine(const std::string& groupName, std::int32_t number, std::string_view first,
                            std::string_view second)
{
    char digits[16];
    return Joined(ReportLine(groupName, Decimal(digits, number), first, second));
}

void CHarvestDlg::AddArticle(const std::string& groupName, std::int32_t number, std::string_view first,
                             std::string_view second)
{
    // Articles come group by group: the escaped address prefix is worked out once per group.
    if (m_astrUrls.IsEmpty() || groupName != m_strLastGroup) {
        m_strLastGroup = groupName;
        m_strAddressPrefix = DownloadAddressPrefix(m_strDecodeBase, groupName);
    }
    char digits[16];
    const std::string_view decimal = Decimal(digits, number);
    m_astrUrls.Add(DownloadAddressPieces(m_strAddressPrefix, decimal));
    m_astrReportLines.Add(ReportLine(groupName, decimal, first, second));
}

} // namespace markhaul
