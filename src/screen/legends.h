// The framed key legends on rows 22 to 25, and the title box that greets the operator.
#pragma once

#include "data/korva.h"

namespace korva {

// The maker's notice lines of the title box; the first two also head an unattended listing.
extern const char* const kNoticeLines[4];

void ShowBrowseLegend(Korva& k);
void ShowCommandLegend(Korva& k);

// Shows the title box and waits up to 120 seconds for a key, without taking it.
void ShowTitleBox(Korva& k);

}  // namespace korva
