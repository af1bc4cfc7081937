/*
 * Writes preview progress as a status line, with the digits of each count grouped in threes.
 */
#include "previews/PreviewProgress.h"

namespace lumarind {

std::string GroupThousands(std::size_t number)
{
    const std::string digits = std::to_string(number);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A space goes before each digit that starts a group of three counted from the right: for
        // 12345, i = 2 leaves 3 digits, giving "12 345".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ' ';
        grouped += digits[i];
    }
    return grouped;
}

std::string PreviewProgressText(const PreviewProgress& progress)
{
    std::string text = "Previews: " + GroupThousands(progress.done) + " of " + GroupThousands(progress.total);
    if (progress.failed > 0)
        text += ", " + GroupThousands(progress.failed) + " failed";
    return text;
}

}  // namespace lumarind
