// The program's fixed Czech texts, each in one place. They are written here in UTF-8 and
// handed out as CP1250, the program's inner text, converted once on first use.
#pragma once

#include <string>

enum class TextId {
  MealCountZeroEncoding,  // the meal counts make the encoding divide by zero
  MealCountZeroDecoding,  // the meal counts make the decoding divide by zero
  BadBreakfastCode,
  BadDinnerCode,
  BadRecordUpload,  // printf format: the byte count
  MemoryCapacityExceeded,
  RaiseMemoryCapacity,
  Count,
};

const std::string& CzechText(TextId id);
