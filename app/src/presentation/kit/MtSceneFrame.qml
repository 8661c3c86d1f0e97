import QtQuick
import Mingtu

// A 3:2 box with rounded corners: a warm gradient, the picture `asset` (packaged) or else
// `picture` (from the asset host) scaled to cover the box (nothing when it cannot be loaded), a
// light veil fading to the page colour at the bottom, and the content on top.
Item {
    id: root
    objectName: "scene-frame"

    // A packaged picture's asset path ("assets/images/..."); empty for none.
    property string asset: ""
    // The address of a picture on the asset host; used when there is no packaged one.
    property url picture: ""
    property real radius: 24
    default property alias content: overlay.data
    readonly property bool pictureShown: packaged.status === MtRoundedImage.Ready
                                         || (root.asset === "" && served.status === MtPicture.Ready)

    implicitWidth: 480
    height: width * 2 / 3

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        gradient: Gradient {
            GradientStop { position: 0.0; color: AppTheme.palette.softPeach }
            GradientStop { position: 1.0; color: Qt.tint(AppTheme.palette.lightTrack, Qt.rgba(0.91, 0.36, 0.25, 0.12)) }
        }
    }

    MtRoundedImage {
        id: packaged
        objectName: "scene-picture"
        anchors.fill: parent
        radius: root.radius
        source: root.asset
        visible: status === MtRoundedImage.Ready
    }

    MtPicture {
        id: served
        objectName: "scene-served-picture"
        anchors.fill: parent
        radius: root.radius
        roundBottom: true
        fit: MtPicture.Cover
        source: root.asset === "" ? root.picture : ""
        visible: root.asset === "" && status === MtPicture.Ready
    }

    Rectangle {
        objectName: "scene-veil"
        anchors.fill: parent
        radius: root.radius
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.rgba(1, 1, 1, 0.0) }
            GradientStop { position: 0.6; color: Qt.rgba(AppTheme.palette.pageBackground.r, AppTheme.palette.pageBackground.g, AppTheme.palette.pageBackground.b, 0.08) }
            GradientStop { position: 1.0; color: Qt.rgba(AppTheme.palette.pageBackground.r, AppTheme.palette.pageBackground.g, AppTheme.palette.pageBackground.b, 0.82) }
        }
    }

    Item {
        id: overlay
        anchors.fill: parent
    }
}
