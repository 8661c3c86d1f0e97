import QtQuick
import Mingtu

// A transient message at the bottom of the screen: `show(text)` puts the text up for four
// seconds; a new message replaces the one on screen and starts the four seconds again.
// Anchor it to the bottom of the page; it ignores touches outside its own bubble. The bubble stands
// `bottomMargin` above the bottom unless it would cover a control of the window there (the button
// that caused the message, a field): then it rises to the nearest place where it covers none.
Item {
    id: root
    objectName: "message-bar"

    // The message on screen; empty while none is shown.
    readonly property string text: shownText
    readonly property bool shown: shownText !== ""
    property int duration: 4000
    property real bottomMargin: 24
    // Where the bubble of the message on screen stands: bottomMargin, or higher to clear a control.
    property real placedMargin: bottomMargin

    property string shownText: ""
    // What the bubble shows; kept while it fades out.
    property string bubbleText: ""

    function show(message) {
        bubbleText = message
        placedMargin = spot.bottomMargin(root, bubble.width, bubble.height, root.bottomMargin)
        shownText = message
        hideTimer.restart()
    }

    function dismiss() {
        hideTimer.stop()
        shownText = ""
    }

    height: bubble.height + placedMargin
    z: 100

    MtClearSpot {
        id: spot
    }

    Timer {
        id: hideTimer
        objectName: "message-bar-timer"
        interval: root.duration
        onTriggered: root.shownText = ""
    }

    TextMetrics {
        id: natural
        text: root.bubbleText
        font: label.font
    }

    Rectangle {
        id: bubble
        objectName: "message-bar-bubble"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: root.shown ? root.placedMargin : root.placedMargin - 12
        width: Math.min(root.width - 32, Math.max(200, natural.advanceWidth + 40))
        height: Math.max(48, label.implicitHeight + 26)
        radius: 14
        color: AppTheme.palette.ink
        opacity: root.shown ? 1 : 0
        visible: opacity > 0
        Accessible.role: Accessible.AlertMessage
        Accessible.name: root.text

        Behavior on opacity {
            NumberAnimation { duration: 160 }
        }
        Behavior on anchors.bottomMargin {
            NumberAnimation { duration: 160; easing.type: Easing.OutCubic }
        }

        Text {
            id: label
            objectName: "message-bar-text"
            anchors.centerIn: parent
            width: bubble.width - 40
            text: root.bubbleText
            color: "white"
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.family: AppTheme.fontFamily
            font.pixelSize: 15
            font.weight: Font.Medium
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
