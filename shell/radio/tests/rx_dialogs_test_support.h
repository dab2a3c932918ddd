#pragma once

// Answering the receiver dialogs of a test while they run modally: the options dialog a radio
// window shows when its driver offers options, and the Receiver Properties dialog.

#include <QObject>
#include <QString>

#include <functional>

class QTimer;

namespace kivo::radio {
class TfrmRxOptions;
class TRxProp;
}

namespace kivo::radio::test {

// While it lives, every modal dialog of type D that opens is given to `answer`, which works it
// through its widgets and closes it. How many it answered: answered().
template <class D>
class DialogAnswerer {
public:
    explicit DialogAnswerer(std::function<void(D& dialog)> answer);
    ~DialogAnswerer();
    int answered() const { return answered_; }

private:
    std::function<void(D&)> answer_;
    QTimer* timer_ = nullptr;
    int answered_ = 0;
};

using OptionsAnswerer = DialogAnswerer<TfrmRxOptions>;
using PropertiesAnswerer = DialogAnswerer<TRxProp>;

// Presses "Ok" on the options dialog as it came.
void pressOk(TfrmRxOptions& dialog);

} // namespace kivo::radio::test
