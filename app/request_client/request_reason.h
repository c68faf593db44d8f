// Why a request ended as it did, said in words (English) from the request itself and its final
// status, for the client's stderr and its --json "reason": "the request is empty",
// "T3 is not connected", "2 of 5 commands accepted".
#pragma once

#include <string>
#include <string_view>

#include "app/request_client/request_shape.h"

std::string FinalStatusReason(std::string_view request_bytes, const StatusPair& status);
