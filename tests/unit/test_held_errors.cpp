// Which failures count as a file that is there but cannot be read now: one
// table of the codes, each row a code (and, for ERROR_ACCESS_DENIED, the NT
// status behind it) and what it means for a pack.
#include "lang_held.h"

#include "testkit_rows.h"

#include <gtest/gtest.h>

namespace {

using testkit::operator<<;

struct HeldRow {
    testkit::RowName name;
    uint32_t error;
    uint32_t ntStatus;
    LngHeld held;
};

constexpr uint32_t statusDeletePending = 0xC0000056;
constexpr uint32_t statusAccessDenied = 0xC0000022;

const HeldRow heldRows[] = {
    // Held by another process for a moment: waited for.
    {"sharing_violation", 32, 0, LngHeld::Moment},
    {"lock_violation", 33, 0, LngHeld::Moment},
    // Being deleted while another process still has it open.
    {"access_denied_delete_pending", 5, statusDeletePending, LngHeld::Now},
    {"delete_pending", 303, 0, LngHeld::Now},
    // A share that drops or does not answer for a moment.
    {"unexpected_network_error", 59, 0, LngHeld::Now},
    {"network_name_deleted", 64, 0, LngHeld::Now},
    {"semaphore_timeout", 121, 0, LngHeld::Now},
    // Not there, or not readable for good: not a pack.
    {"access_denied_by_right", 5, statusAccessDenied, LngHeld::No},
    {"access_denied_status_unknown", 5, 0, LngHeld::No},
    {"file_not_found", 2, 0, LngHeld::No},
    {"path_not_found", 3, 0, LngHeld::No},
    {"bad_network_path", 53, 0, LngHeld::No},
    {"no_version_resource", 1812, 0, LngHeld::No},
    {"not_a_cloud_file", 376, 0, LngHeld::No},
    {"delete_pending_status_with_another_error", 2, statusDeletePending, LngHeld::No},
    {"success", 0, 0, LngHeld::No},
    // A cloud placeholder whose provider cannot give its bytes now: the
    // ERROR_CLOUD_FILE_* codes of winerror.h.
    {"cloud_file_sync_root_metadata_corrupt", 358, 0, LngHeld::Now},
    {"cloud_file_provider_not_running", 362, 0, LngHeld::Now},
    {"cloud_file_metadata_corrupt", 363, 0, LngHeld::Now},
    {"cloud_file_metadata_too_large", 364, 0, LngHeld::Now},
    {"cloud_file_property_blob_too_large", 365, 0, LngHeld::Now},
    {"cloud_file_property_blob_checksum_mismatch", 366, 0, LngHeld::Now},
    {"cloud_file_too_many_property_blobs", 374, 0, LngHeld::Now},
    {"cloud_file_property_version_not_supported", 375, 0, LngHeld::Now},
    {"cloud_file_not_in_sync", 377, 0, LngHeld::Now},
    {"cloud_file_already_connected", 378, 0, LngHeld::Now},
    {"cloud_file_not_supported", 379, 0, LngHeld::Now},
    {"cloud_file_invalid_request", 380, 0, LngHeld::Now},
    {"cloud_file_read_only_volume", 381, 0, LngHeld::Now},
    {"cloud_file_connected_provider_only", 382, 0, LngHeld::Now},
    {"cloud_file_validation_failed", 383, 0, LngHeld::Now},
    {"cloud_file_authentication_failed", 386, 0, LngHeld::Now},
    {"cloud_file_insufficient_resources", 387, 0, LngHeld::Now},
    {"cloud_file_network_unavailable", 388, 0, LngHeld::Now},
    {"cloud_file_unsuccessful", 389, 0, LngHeld::Now},
    {"cloud_file_not_under_sync_root", 390, 0, LngHeld::Now},
    {"cloud_file_in_use", 391, 0, LngHeld::Now},
    {"cloud_file_pinned", 392, 0, LngHeld::Now},
    {"cloud_file_request_aborted", 393, 0, LngHeld::Now},
    {"cloud_file_property_corrupt", 394, 0, LngHeld::Now},
    {"cloud_file_access_denied", 395, 0, LngHeld::Now},
    {"cloud_file_incompatible_hardlinks", 396, 0, LngHeld::Now},
    {"cloud_file_property_lock_conflict", 397, 0, LngHeld::Now},
    {"cloud_file_request_canceled", 398, 0, LngHeld::Now},
    {"cloud_file_provider_terminated", 404, 0, LngHeld::Now},
    {"cloud_file_request_timeout", 426, 0, LngHeld::Now},
    {"cloud_file_dehydration_disallowed", 434, 0, LngHeld::Now},
    {"cloud_file_us_message_timeout", 475, 0, LngHeld::Now},
};

const char* heldName(LngHeld held) {
    switch (held) {
    case LngHeld::No:
        return "not held";
    case LngHeld::Moment:
        return "held for a moment";
    case LngHeld::Now:
        return "held now";
    }
    return "?";
}

class HeldError : public testing::TestWithParam<HeldRow> {};

TEST_P(HeldError, MeansWhatItSays) {
    const HeldRow& row = GetParam();
    const testkit::RowScope scope(row);
    EXPECT_STREQ(heldName(lngHeldBy(row.error, row.ntStatus)), heldName(row.held))
        << "error " << row.error << ", NT status 0x" << std::hex << row.ntStatus;
}

INSTANTIATE_TEST_SUITE_P(Codes, HeldError, testing::ValuesIn(heldRows), testkit::NameRows());

} // namespace
