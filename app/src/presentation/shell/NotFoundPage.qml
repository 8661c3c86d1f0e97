import QtQuick
import Mingtu

// The page for a location that no route serves: the routing error, centred.
MtPageBackground {
    id: page
    objectName: "not-found-page"

    // "页面未找到: " and the router's error text.
    property string message

    MtText {
        objectName: "not-found-message"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 640)
        horizontalAlignment: Text.AlignHCenter
        text: page.message
        textStyle: AppTheme.text.titleMedium
    }
}
