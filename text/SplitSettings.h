#pragma once
// The settings of section "customize" that choose and shape a split.

// "singlesmmaxchars": characters per part of the page-numbered split, read at the first
// call of the process and kept; an absent, empty or 0 value gives 160. Safe on several
// threads at once: the value is read exactly once.
int PageSplitLimit();
// Test only: forget the kept value, so that the next call reads the setting again.
void ResetPageSplitLimitForTest();

// "operator", read afresh: true when it names the build with the operator split.
bool IsOperatorSplitBuild();
