/*
 * Builds one date for a song from the separate year, day-month and time texts of 2.2 and 2.3 and
 * any TDRC texts beside them, keeping the fullest date when they agree.
 */
#include "Id3Date.h"

namespace tagproof {
namespace {

bool Digits(const std::string& s, size_t n)
{
    if (s.size() != n)
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

std::string Id3Date::Merged(const std::string& year, const std::string& dayMonth, const std::string& time,
                            const std::vector<std::string>& recorded)
{
    std::string date = year;
    // Day and time join only a four-digit year: "2001" with "2503" and "1430" gives
    // "2001-03-25T14:30", and a time without a day is dropped.
    if (Digits(year, 4) && Digits(dayMonth, 4)) {
        date += "-" + dayMonth.substr(2, 2) + "-" + dayMonth.substr(0, 2);
        if (Digits(time, 4))
            date += "T" + time.substr(0, 2) + ":" + time.substr(2, 2);
    }
    std::string best = recorded.empty() ? date : recorded.front();
    auto agree = [](const std::string& a, const std::string& b) {
        // Two dates agree when one is a prefix of the other, as "2001" and "2001-03-25" do; an
        // empty text agrees with any date.
        return a.compare(0, b.size(), b) == 0 || b.compare(0, a.size(), a) == 0;
    };
    std::vector<std::string> all = recorded;
    if (!date.empty())
        all.push_back(date);
    for (const std::string& one : all) {
        // A disagreement with the fullest date so far makes the first TDRC win. recorded cannot be
        // empty here, since without it only the combined date is compared, and it agrees with
        // itself.
        if (!agree(one, best))
            return recorded.front();
        if (one.size() > best.size())
            best = one;
    }
    return best;
}

} // namespace tagproof
