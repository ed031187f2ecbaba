// TransferWatch: what an upload or download reports to the block that shows
// it (a picture or file block): the fraction moved and whether it still
// runs. An upload shows the sent fraction, a download minus the received
// one. Implementations notify their view only on a real change.
#pragma once

class TransferWatch {
public:
  virtual ~TransferWatch() = default;
  virtual double progress() const = 0;
  virtual void setProgress(double value) = 0;
  virtual void setIsLoading(bool value) = 0;
};
