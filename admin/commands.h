// The commands of wardadm and wardlog, each over one AdminSession: they read the invocation,
// open the table set as they need it, print on the session's output and answer the exit status
// (0 done; a failure is a ToolFailure, a wrong argument a UsageFailure).
#pragma once

#include "admin/admin_session.h"
#include "admin/output.h"

namespace warden::admin {

// wardadm: the users, areas and procedures; the effective rights of a user.
int listUsers(AdminSession& session);
int listAreas(AdminSession& session);
int listProcedures(AdminSession& session);
int showRights(AdminSession& session);
// wardadm: what the user form and the access grid do.
int addUser(AdminSession& session);
int deleteUser(AdminSession& session);
int setLevel(AdminSession& session);
int grantRights(AdminSession& session);
// wardadm: the security policy's commands.
int unlockUser(AdminSession& session);
int resetPassword(AdminSession& session);
int showOrSetPolicy(AdminSession& session);
// wardadm: the driver's damage check, and the whole set as one document.
int checkTables(AdminSession& session);
int exportTableSet(AdminSession& session);
int importTableSet(AdminSession& session);
// wardlog: the audit trail.
int listEntries(AdminSession& session);
int reportEntries(AdminSession& session);
int purgeEntries(AdminSession& session);

// The output format --format asks for (table unless given).
OutputFormat formatOf(const AdminSession& session);

}  // namespace warden::admin
