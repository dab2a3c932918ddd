#include "platform/online/default_route_provider.h"

#include <QFile>
#include <QList>

#include <cstring>

#include <net/if.h>
#include <net/if_arp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kivo::online {

namespace {

constexpr unsigned kRouteUp = 0x0001;      // RTF_UP
constexpr unsigned kRouteReject = 0x0200;  // RTF_REJECT

QByteArray readTable(const QString& path)
{
    if (path.isEmpty())
        return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The kernel's tables are small; a limit keeps a wrong path from reading a huge file.
    return f.read(1 << 20);
}

bool usableFlags(const QByteArray& hex)
{
    bool ok = false;
    const unsigned flags = hex.toUInt(&ok, 16);
    return ok && (flags & kRouteUp) && !(flags & kRouteReject);
}

bool allZeroHex(const QByteArray& field, int length)
{
    if (field.size() != length)
        return false;
    for (char c : field)
        if (c != '0')
            return false;
    return true;
}

} // namespace

DefaultRouteProvider::DefaultRouteProvider()
    : DefaultRouteProvider(QStringLiteral("/proc/net/route"), QStringLiteral("/proc/net/ipv6_route"),
                           &DefaultRouteProvider::systemInterfaceStatus)
{
}

DefaultRouteProvider::DefaultRouteProvider(QString ipv4RouteFile, QString ipv6RouteFile, InterfaceProbe probe)
    : ipv4File_(std::move(ipv4RouteFile)), ipv6File_(std::move(ipv6RouteFile)), probe_(std::move(probe))
{
}

QStringList DefaultRouteProvider::defaultRouteInterfacesV4(const QByteArray& routeTable)
{
    // Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT
    QStringList result;
    const QList<QByteArray> lines = routeTable.split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 8 || f[0] == "Iface")
            continue;
        if (allZeroHex(f[1], 8) && allZeroHex(f[7], 8) && usableFlags(f[3]))
            result.append(QString::fromLatin1(f[0]));
    }
    return result;
}

QStringList DefaultRouteProvider::defaultRouteInterfacesV6(const QByteArray& routeTable)
{
    // dest dest-prefix src src-prefix next-hop metric refcount use flags device
    QStringList result;
    const QList<QByteArray> lines = routeTable.split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 10)
            continue;
        if (allZeroHex(f[0], 32) && f[1] == "00" && usableFlags(f[8]) && f[9] != "lo")
            result.append(QString::fromLatin1(f[9]));
    }
    return result;
}

InterfaceStatus DefaultRouteProvider::systemInterfaceStatus(const QString& name)
{
    InterfaceStatus status;
    const QByteArray interfaceName = name.toLocal8Bit();
    if (interfaceName.isEmpty() || interfaceName.size() >= IFNAMSIZ)
        return status;
    // The kernel's own answers for the interface: its flags and its link type.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return status;
    ifreq request {};
    std::memcpy(request.ifr_name, interfaceName.constData(), std::size_t(interfaceName.size()));
    if (::ioctl(fd, SIOCGIFFLAGS, &request) == 0) {
        const int flags = request.ifr_flags;
        status.up = (flags & IFF_UP) && (flags & IFF_RUNNING);
        int type = -1;
        if (::ioctl(fd, SIOCGIFHWADDR, &request) == 0)
            type = request.ifr_hwaddr.sa_family;
        status.modem = type == ARPHRD_PPP || type == ARPHRD_SLIP || type == ARPHRD_CSLIP || type == ARPHRD_SLIP6
            || type == ARPHRD_CSLIP6 || name.startsWith(QLatin1String("ppp")) || name.startsWith(QLatin1String("wwan"))
            || name.startsWith(QLatin1String("wwp"));
    }
    ::close(fd);
    return status;
}

OnlineState DefaultRouteProvider::state()
{
    QStringList interfaces = defaultRouteInterfacesV4(readTable(ipv4File_));
    interfaces += defaultRouteInterfacesV6(readTable(ipv6File_));
    OnlineState result;
    for (const QString& name : interfaces) {
        const InterfaceStatus status = probe_ ? probe_(name) : InterfaceStatus{};
        if (!status.up)
            continue;
        result.connected = true;
        // The first usable route decides the medium, as the kernel prefers it.
        result.medium = status.modem ? Medium::Modem : Medium::Lan;
        break;
    }
    return result;
}

QString DefaultRouteProvider::name() const
{
    return QStringLiteral("default route");
}

} // namespace kivo::online
