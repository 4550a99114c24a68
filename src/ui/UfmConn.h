#pragma once

#include "base/PortResolver.h"
#include "link/SerialPorts.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QDialog>
#include <QStringList>

class QLabel;
class QLayout;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace dravik::ui {

class NumberEdit;
class TLineCheck;
class TPortListing;
class TPortSearch;

// The connection dialog: the number of the COM port through which the controller is reached,
// with the serial devices present to choose from and a search for the controller among them, or
// a network address for that number, read as it is typed and checked on demand. It touches
// neither the terminal nor the settings; the main window's command does. It names the settings
// file that keeps the number, which may be beside the program or in the user's folder.
class TfmConn : public QDialog {
    Q_OBJECT

public:
    // The resolver tells the user which device a number stands for and lists the ports.
    TfmConn(QWidget* owner, TPortResolver resolver, const QString& settingsPath = QString());
    ~TfmConn() override;

    QLabel* Label4;
    NumberEdit* eComPort;
    QLabel* lblDevice;
    QLabel* Label5;
    QLineEdit* eAddress;
    QLabel* lblAddress;
    QPushButton* btnCheck;
    QProgressBar* pbCheck;
    QLabel* lblCheck;
    QLabel* lblSettings;
    QTableWidget* dsPorts;
    QPushButton* btnFind;
    QProgressBar* pbFind;
    QLabel* lblFind;
    QPushButton* btnOk;
    QPushButton* Button2;

    // Gives a device without a number the next free one in the settings' port map and returns
    // it; without it the dialog offers no number.
    std::function<int32_t(const std::string& device)> AddPortEntry;

    void eComPortChange();
    void eAddressChange();
    // The network address typed for the number, when there is one and it can be read: the line
    // «OK» gives the number. «OK» is disabled while the address cannot be read.
    std::optional<std::string> NetworkAddress() const;
    bool IsChecking() const { return Check != nullptr; }
    // Fills the list. The dialog opens at once with an empty list and lists the ports present on
    // a thread of its own; a list shown before that ends is kept.
    void ShowPorts(std::vector<TSerialPort> ports);
    bool IsListing() const { return Listing != nullptr; }
    // The map changed (an entry added): the number shown and the search use the new one.
    void SetResolver(TPortResolver resolver);
    const std::vector<TSerialPort>& Ports() const { return PortList; }
    // The rows where the controller answered in the last search.
    const std::vector<int>& FoundRows() const { return Found; }
    bool IsSearching() const { return Search != nullptr; }

protected:
    // The number shown is selected, so that typing replaces it.
    void showEvent(QShowEvent* event) override;

private:
    QLayout* CreateLineRows();
    QLayout* CreatePortRows(const QString& settingsPath);
    QLayout* CreateButtonRow();
    void SetTabOrder();
    void ConnectControls();

    // A click, a double click or Enter on a row: its number, or the offer of one. Merely moving
    // through the list changes nothing, so that tabbing into it does not replace the number.
    void dsPortsChoose(int row);
    void btnFindClick();
    void SearchProbed(int index, bool answered, bool echoAlone, const QString& message);
    void SearchFinished();
    void StartListing();
    void ListingDone();
    void ShowRow(int row);
    // What the number leads to: the address typed, else the port map's line.
    std::string LineShown() const;
    // A number, and an address that is empty or can be read.
    bool IsLineReadable() const;
    void ShowLine();
    void ShowAddressFault(const QString& fault);
    void btnCheckClick();
    void CheckDone(bool answered, const QString& message, const QStringList& advice);

    TPortResolver Resolver;
    std::vector<TSerialPort> PortList;
    std::vector<int> Found;
    std::set<std::string> Asked; // devices offered a number
    std::unique_ptr<TPortSearch> Search;
    std::unique_ptr<TPortListing> Listing;
    // Listings a newer list replaced, kept until they end: none outlives the dialog.
    std::vector<std::unique_ptr<TPortListing>> StaleListings;
    std::unique_ptr<TLineCheck> Check;
    std::optional<int64_t> AddressOf; // the number whose map entry the address field shows
};

} // namespace dravik::ui
