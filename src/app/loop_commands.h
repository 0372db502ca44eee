// The browse loop's own commands: the legend switch, the information box, the external tool
// and the excursion to the command interpreter.
#pragma once

#include "data/korva.h"

namespace korva {

// Space: the other legend.
void SwitchLegend(Korva& k);

// V: the log's version, from the record on screen.
void ShowInfoBox(Korva& k);

// small n: runs DELVRAN.EXE of the board's directory, when it is there.
void RunExternalTool(Korva& k);

// D and backslash: writes the record back, closes USER.LOG and hands the terminal to the command
// interpreter; afterwards USER.LOG is opened again and the record read afresh.
void DropToDos(Korva& k, RecordNumber& CurrentRecord, RecordNumber& RecordCount,
               bool& BrowseLegendShown);

}  // namespace korva
