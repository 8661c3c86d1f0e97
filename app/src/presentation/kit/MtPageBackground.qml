import QtQuick
import Mingtu

// The warm full-bleed page background: a vertical gradient, three soft glow bubbles partly outside
// the top-right, left and bottom-right edges, then `layers` in order, then the page content on top.
Item {
    id: root
    objectName: "page-background"

    default property alias content: contentHolder.data
    property alias layers: layerHolder.data

    clip: true

    // A filled circle that ignores touches, with a fainter halo for a soft edge.
    component GlowBubble: Item {
        id: bubble
        property real diameter: 200
        property color color: AppTheme.palette.primary
        width: diameter
        height: diameter
        enabled: false

        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: Qt.rgba(bubble.color.r, bubble.color.g, bubble.color.b, bubble.color.a * 0.45)
        }
        Rectangle {
            anchors.centerIn: parent
            width: parent.width * 0.72
            height: width
            radius: width / 2
            color: bubble.color
        }
    }

    readonly property real bubbleBase: Math.max(width, height)

    Rectangle {
        objectName: "page-gradient"
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.tint(AppTheme.palette.pageBackground, Qt.rgba(1, 0.55, 0.3, 0.10)) }
            GradientStop { position: 0.55; color: AppTheme.palette.pageBackground }
            GradientStop { position: 1.0; color: AppTheme.palette.lightTrack }
        }
    }

    GlowBubble {
        objectName: "glow-top-right"
        diameter: root.bubbleBase * 0.42
        color: Qt.rgba(AppTheme.palette.primary.r, AppTheme.palette.primary.g, AppTheme.palette.primary.b, 0.06)
        x: root.width - diameter * 0.6
        y: -diameter * 0.5
    }
    GlowBubble {
        objectName: "glow-left"
        diameter: root.bubbleBase * 0.3
        color: Qt.rgba(AppTheme.palette.secondary.r, AppTheme.palette.secondary.g, AppTheme.palette.secondary.b, 0.05)
        x: -diameter * 0.5
        y: root.height * 0.34
    }
    GlowBubble {
        objectName: "glow-bottom-right"
        diameter: root.bubbleBase * 0.34
        color: Qt.rgba(AppTheme.palette.softPeach.r, AppTheme.palette.softPeach.g * 0.95, AppTheme.palette.softPeach.b * 0.85, 0.75)
        x: root.width - diameter * 0.55
        y: root.height - diameter * 0.5
    }

    Item {
        id: layerHolder
        anchors.fill: parent
    }

    Item {
        id: contentHolder
        anchors.fill: parent
    }
}
