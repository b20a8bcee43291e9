// The two administration tools as functions of their arguments and streams, so that tests run
// them in-process as well as through their programs: wardadm (users, rights, the policy, the
// damage check, export and import) and wardlog (the audit trail). Each answers its exit
// status: 0 done, 1 failed (said on `err`), 2 wrong arguments (with the usage).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "runtime/program/tool_usage.h"

namespace warden::admin {

extern const runtime::ToolDescription kWardadm;
extern const runtime::ToolDescription kWardlog;

int runWardadm(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
int runWardlog(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace warden::admin
