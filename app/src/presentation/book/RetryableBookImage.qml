import QtQuick
import Mingtu

// A picture of a book (a cover or a page) from its address, filling the item with the given fit.
// While it loads a soft panel shows; when it fails, a broken-picture icon, the failure text and
// "重试", which loads the address afresh: the picture's identity is its address + "#" + attempt.
Item {
    id: root

    property string address
    property int fit: MtPicture.Cover
    property string failureText
    // A short name of the picture for assistive technology ("封面", "插图").
    property string pictureName
    property real radius: 0
    property bool roundBottom: true
    property int attempt: 0
    readonly property int status: picture.status
    readonly property bool failed: picture.status === MtPicture.Error

    // The panel under the picture while it loads or after it failed.
    Rectangle {
        anchors.fill: parent
        visible: picture.status !== MtPicture.Ready
        radius: root.radius
        color: Qt.tint(AppTheme.palette.surface, Qt.rgba(AppTheme.palette.softPeach.r, AppTheme.palette.softPeach.g,
                                                         AppTheme.palette.softPeach.b, 0.7))
        Rectangle {
            visible: !root.roundBottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: Math.min(parent.height / 2, root.radius)
            color: parent.color
        }
    }

    MtPicture {
        id: picture
        objectName: root.objectName + "-picture"
        anchors.fill: parent
        source: root.address === "" ? "" : root.address + "#" + root.attempt
        fit: root.fit
        radius: root.radius
        roundBottom: root.roundBottom
        Accessible.role: Accessible.Graphic
        Accessible.name: root.pictureName
    }

    Column {
        objectName: root.objectName + "-failure"
        anchors.centerIn: parent
        width: parent.width - 16
        visible: root.failed
        spacing: 4

        MtGlyph {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 36
            height: 36
            name: "brokenPicture"
            color: AppTheme.palette.mutedText
            Accessible.ignored: true
        }
        MtText {
            objectName: root.objectName + "-failure-text"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.failureText
            font.pixelSize: 14
            color: AppTheme.palette.secondaryText
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        MtTextButton {
            objectName: root.objectName + "-retry"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "重试"
            glyph: "refresh"
            onClicked: root.attempt += 1
        }
    }
}
