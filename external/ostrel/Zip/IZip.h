#pragma once

namespace Ostrel::Zip
{
// Progress sink of one archive operation. Called on the thread that runs the operation, after
// every chunk copied.
class IZip
{
  public:
    virtual ~IZip() = default;
    // percent: 0 to 100 of all bytes of the operation. Answering true stops the operation.
    virtual bool Progress(double percent) = 0;
};
} // namespace Ostrel::Zip
