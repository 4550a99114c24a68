#pragma once

#include <cstdint>
#include <string>

namespace dravik {

// What a Modbus exception code means to the technician, written once for every place that shows
// one (the failure's message, the advice under it, the traffic view), so that all of them use
// the same words. Names and advice are UTF-8 as written here; the message is Windows-1251.

// The code's name as the traffic view gives it ("недопустимый адрес данных"); nullptr for a code
// without one.
const char* ExceptionName(int32_t code);

// What to do about the code, one sentence or two; empty for a code without advice.
std::string ExceptionAdvice(int32_t code);

// The message of an exchange the controller (or a gateway) refused with the code: the fixed
// texts of codes 1..3, the name of the others that have one, "Неизвестная ошибка: N" else.
std::string ExceptionMessage(int32_t code);

} // namespace dravik
