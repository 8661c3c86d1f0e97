import QtQuick
import Mingtu

// Centres its content horizontally in a column at most `maxWidth` (640) logical pixels wide; the
// content lays itself out in that column (anchors.fill: parent or width: parent.width).
Item {
    id: root

    default property alias content: column.data
    property real maxWidth: 640
    readonly property alias column: column

    implicitWidth: maxWidth
    implicitHeight: column.children.length > 0 ? column.children[0].implicitHeight : 0

    Item {
        id: column
        objectName: "centered-column"
        width: Math.min(root.width, root.maxWidth)
        height: root.height
        anchors.horizontalCenter: parent.horizontalCenter
    }
}
