#pragma once

class QTcpSocket;

// Ends a connection the server closes (a refused peer, a client cut off) so that its last reply arrives. Closing the
// socket while the peer still sends would make the system answer with a reset, which throws away the reply still
// unread at the peer's end. So the sending side is shut once the replies have gone out, whatever the peer still
// sends is read and dropped unread, and the socket closes when the peer closes its side, or is aborted after
// graceMs. The socket must be connected; its owner deletes it when it disconnects.
void endConnection(QTcpSocket& socket, int graceMs);
