// The fixed texts of the driver's error numbers.
#include "tables/errors.h"

namespace warden::tables {

// Maps an error number to its fixed text through one switch, with no state and no allocation. The
// views point at string literals, so they stay valid for the whole run and callers may keep them.
std::string_view standardErrorText(int error) {
    switch (error) {
        case kNoError:
            return "No Error";
        case kFileNotFound:
            return "File Not Found";
        case kAccessDenied:
            return "Access Denied";
        case kFileLocked:
            return "File Is Locked";
        case kRecordNotAvailable:
            return "Record Not Available";
        case kRecordNotFound:
            return "Record Not Found";
        case kFileNotOpen:
            return "File Not Open";
        case kDuplicateKey:
            return "Creates Duplicate Key";
        case kInvalidFilename:
            return "Invalid Filename";
        case kKeysNeedRebuilding:
            return "Key Files Must Be Rebuilt";
        case kInvalidRecordDeclaration:
            return "Invalid Record Declaration";
        case kFileAlreadyOpen:
            return "File Already Open";
        case kTransactionActive:
            return "Transaction Already Active";
        case kRecordChanged:
            return "Record Changed By Another Station";
        // This text is the same for every engine failure; the details travel separately in
        // Failure's code and message.
        case kDriverError:
            return "File System Error";
        case kNoTransaction:
            return "No Transaction Active";
        // The parameter is a plain int, so numbers outside the enum can arrive and still get a
        // printable text.
        default:
            return "Unknown Error";
    }
}

}  // namespace warden::tables
