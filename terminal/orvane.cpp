#include "terminal/orvane.h"

#include "config/working_settings.h"

// The upload buffer's size is taken once: a changed capacity needs a restart.
TOrvane::TOrvane(TSer_Port* port, int address)
    : SerPort(port),
      Address(address),
      UploadBuffer(static_cast<size_t>(DataBufferSize > 0 ? DataBufferSize : 0)) {}

TOrvane::~TOrvane() = default;
