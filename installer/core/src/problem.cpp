/*
 * Joins the texts of the first `shown` problems, with a blank line between them, and ends by
 * counting the rest: five problems with three shown close with "2 more problems are not shown
 * here."
 */
#include "installer/problem.h"

namespace installer {

std::string ProblemsText(const std::vector<Problem>& problems, std::size_t shown) {
  std::string text;
  for (std::size_t i = 0; i < problems.size() && i < shown; ++i) {
    if (!text.empty()) text += "\n\n";
    text += problems[i].text;
  }
  if (problems.size() > shown) {
    const std::size_t more = problems.size() - shown;
    // With `shown` at zero the count stands alone, so no blank line goes before it.
    text += (text.empty() ? "" : "\n\n") +
            (more == 1 ? std::string("One more problem is not shown here.")
                       : std::to_string(more) + " more problems are not shown here.");
  }
  return text;
}

}  // namespace installer
