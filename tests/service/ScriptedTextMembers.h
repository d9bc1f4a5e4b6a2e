#pragma once
// Lets a test choose the parts that the service's split yields (ScriptedTextMembers.cpp
// stands in for the service's text members).
#include <vector>

#include "service/SMSServiceImpl.h"

namespace sendtest {

// Every split yields these parts until EndSplitScript.
void ScriptSplit(const std::vector<SMS_PARAM>& parts);
void EndSplitScript();

}  // namespace sendtest
