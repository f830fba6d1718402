#pragma once
// A song's date as version 2.4 keeps it: one TDRC "yyyy-MM-ddTHH:mm", as far
// as the song has it. Versions 2.2 and 2.3 keep the year, the day and the
// time in frames of their own (TYE/TYER, TDA/TDAT "DDMM", TIM/TIME "HHMM"),
// which 2.4 readers do not look at; a 2.3 tag may hold a TDRC beside them.

#include <string>
#include <vector>

namespace tagproof {

class Id3Date
{
public:
    // The one date of a song whose tag holds these texts (each empty when
    // the tag has no such frame): the year, day and time put together, or a
    // TDRC the tag holds beside them; of dates that agree the fullest, of
    // dates that do not, the first TDRC. Empty when none is there.
    static std::string Merged(const std::string& year, const std::string& dayMonth, const std::string& time,
                              const std::vector<std::string>& recorded);
};

} // namespace tagproof
