// Values for what a database server runs beside the tables; see server_value.h.
#include "tables/server_value.h"

#include <string.h>

namespace warden::tables {

void ServerValue::clearSecret() {
    explicit_bzero(bytes_.data(), bytes_.size());
    bytes_.clear();
}

}  // namespace warden::tables
