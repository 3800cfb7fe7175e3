// One control byte through the port library's send operation.
#include "api/entry_points.h"
#include "host/port/port.h"

int TavZmdSendCode(int nCode) {
  const unsigned char byte = static_cast<unsigned char>(nCode & 0xFF);
  return tavhpt::SendBytes(&byte, 1);
}
